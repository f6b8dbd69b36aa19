#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

namespace varelta::recordings {

class RecordingServer;
struct Recording;

// One client connection of the recording server: reads requests one after another and answers
// each, streaming a recording's body from its tile as fast as the socket takes it (or as the
// bandwidth fault allows). Deletes itself when the connection ends.
class ServerConnection : public QObject {
    Q_OBJECT
public:
    ServerConnection(QTcpSocket* socket, RecordingServer* server);

private:
    enum class State { Reading, Sending, Stalled, Closing };

    void onReadyRead();
    void handle(const QByteArray& head);
    void answerText(int status, const QByteArray& text, const QByteArray& extraHeaders = {},
                    const QByteArray& contentType = "text/plain; charset=utf-8");
    void startBody(const Recording& recording, qint64 first, qint64 end);
    void pump();
    void finishResponse();

    QTcpSocket* _socket;
    RecordingServer* _server;
    QByteArray _input;
    State _state = State::Reading;
    bool _closeAfter = false;

    const Recording* _recording = nullptr;
    qint64 _offset = 0;
    qint64 _end = 0;     // one past the last body byte to send
    qint64 _stopAt = -1; // a drop or a stall here
    qint64 _changeAt = -1; // the recording's byte sent changed
    bool _dropAtStop = false;
    bool _cycle = false; // the body is the recording again and again, up to _end
    qint64 _rate = 0;
    qint64 _allowance = 0;
    QTimer _rateTimer;
};

} // namespace varelta::recordings
