#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;

namespace varelta {

// Downloads one resource into memory. The body goes straight into one byte block, reserved at the
// announced length. An interrupted download keeps what it received: the next start() asks only for
// the rest (a Range request bound by If-Range to the validator the server gave), and starts from zero
// when the server answers with the whole resource (200) or cannot serve the rest (416).
//
// Only a body that arrived whole is handed over: an error status, a failed connection, a stall, an
// empty body or one shorter than its announced length is an interruption.
class HttpDownload : public QObject {
    Q_OBJECT
public:
    // A transfer that receives nothing for this long is interrupted.
    static constexpr int DEFAULT_STALL_TIMEOUT_MS = 30000;

    explicit HttpDownload(const QUrl& url, QObject* parent = nullptr);
    ~HttpDownload() override;

    // Issues the request, after closing a running one. Returns an error text, and issues nothing,
    // when the address cannot be requested at all.
    QString start();
    // Closes the running request; the bytes received so far are kept for the next start().
    void abort();
    // Forgets the bytes received so far.
    void clear();

    bool isRunning() const { return _reply != nullptr; }
    QUrl url() const { return _url; }
    qint64 received() const { return _data.size(); }
    // The whole resource's announced length; 0 when the server gave none.
    qint64 total() const { return _total; }
    // True when the next start() asks for the rest rather than the whole.
    bool canResume() const { return !_data.isEmpty() && !_validator.isEmpty(); }
    void setStallTimeout(int ms) { _stallTimeout = ms; }

signals:
    // The request was issued.
    void opened();
    // The response's status and headers arrived.
    void responded(int status);
    // Bytes of the body arrived; `received` counts the bytes of earlier attempts too.
    void progressed(qint64 received, qint64 total);
    // The whole body; the download holds nothing afterwards.
    void completed(const QByteArray& bytes);
    void interrupted(const QString& reason);

private:
    // Asks for the rest when canResume(), else for the whole.
    void issue();
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void restartFromZero();
    void dropReply();

    QUrl _url;
    QNetworkAccessManager* _manager;
    QPointer<QNetworkReply> _reply;
    QByteArray _data;
    QByteArray _validator;
    qint64 _total = 0;
    int _stallTimeout = DEFAULT_STALL_TIMEOUT_MS;
    bool _resumed = false;  // the running request asked for the rest
    bool _headers = false;  // the running request's headers arrived
    bool _accepted = false; // its body is the resource (200 or a fitting 206)
};

} // namespace varelta
