/*
 * Copies a Qt translation source token by token and puts generated text in place of its
 * translations. pseudoTranslate keeps the text of the latest source element and writes its pseudo
 * form on reaching a translation element, so a source has to precede its translation. readText and
 * writeText mirror each other, which carries control characters through the copy. The output takes
 * its final name only after the whole input has parsed.
 */
#include "PseudoText.h"

#include <QFile>
#include <QSaveFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace varelta::pseudo {

namespace {

// The two strings pair up by position and must stay equally long. A letter without an entry, such
// as v, comes back unchanged.
QChar accented(QChar c) {
    static const QHash<QChar, QChar> map = [] {
        const QString plain = QStringLiteral("aceinosuyzACEINOSUYZ");
        const QString marked = QStringLiteral("áçéîñöśüýźÁÇÉÎÑÖŚÜÝŹ");
        QHash<QChar, QChar> m;
        for (int i = 0; i < plain.size(); ++i)
            m.insert(plain[i], marked[i]);
        return m;
    }();
    return map.value(c, c);
}

// The text of a <source> or <translation>: lupdate writes characters XML cannot hold (the \r of our
// message texts) as <byte value="xd"/>.
QString readText(QXmlStreamReader& reader) {
    // Starts on the opening tag and consumes the closing one, so the caller must not copy that tag
    // itself. A value of xd loses its x and is read as hexadecimal d, character 13.
    QString text;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isCharacters())
            text += reader.text();
        else if (reader.isStartElement() && reader.name() == QLatin1String("byte"))
            text += QChar(reader.attributes().value(QLatin1String("value")).mid(1).toUInt(nullptr, 16));
        else if (reader.isEndElement() && reader.name() != QLatin1String("byte"))
            break;
    }
    return text;
}

void writeText(QXmlStreamWriter& writer, const QString& element, const QString& text) {
    writer.writeStartElement(element);
    QString run;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 || c == '\n' || c == '\t') {
            run += c;
            continue;
        }
        // The pending run goes out before the byte element to keep the order: a, carriage return,
        // b gives a, a byte element with value xd, then b.
        writer.writeCharacters(run);
        run.clear();
        writer.writeEmptyElement(QStringLiteral("byte"));
        writer.writeAttribute(QStringLiteral("value"), QStringLiteral("x%1").arg(c.unicode(), 0, 16));
    }
    writer.writeCharacters(run);
    writer.writeEndElement();
}

} // namespace

QString pseudoText(const QString& text) {
    QString out;
    out.reserve(text.size() * 2);
    int i = 0;
    while (i < text.size()) {
        // Both characters are copied at once, so the n of %n is not taken for a word and doubled.
        // In %10 the 0 then passes as a non-letter.
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1].isDigit() || text[i + 1] == 'n')) {
            out += text[i];
            out += text[i + 1];
            i += 2;
            continue;
        }
        if (!text[i].isLetter()) {
            out += text[i++];
            continue;
        }
        QString word;
        while (i < text.size() && text[i].isLetter())
            word += accented(text[i++]);
        // "Open %1" becomes "ÖpéñÖpéñ %1".
        out += word + word;
    }
    return out;
}

QString pseudoTranslate(const QString& inPath, const QString& outPath, const QString& language) {
    QFile in(inPath);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(inPath);
    // Written beside and renamed into place: a parallel build may run this twice at once, and a
    // reader must never find half a file.
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1").arg(outPath);

    QXmlStreamReader reader(&in);
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    QString source;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("TS")) {
            writer.writeStartElement(QStringLiteral("TS"));
            for (const auto& attr : reader.attributes())
                if (attr.name() != QLatin1String("language"))
                    writer.writeAttribute(attr.name().toString(), attr.value().toString());
            writer.writeAttribute(QStringLiteral("language"), language);
            continue;
        }
        if (reader.isStartElement() && reader.name() == QLatin1String("source")) {
            source = readText(reader);
            writeText(writer, QStringLiteral("source"), source);
            continue;
        }
        if (reader.isStartElement() && reader.name() == QLatin1String("translation")) {
            // A finished translation: no "type" attribute, the pseudo text in place of whatever was there.
            writeText(writer, QStringLiteral("translation"), pseudoText(source));
            reader.skipCurrentElement();
            continue;
        }
        // The writer has begun its own document and indents by itself, so the input's declaration
        // and the blank text between elements are dropped.
        if (reader.isStartDocument() || reader.isDTD() || (reader.isCharacters() && reader.isWhitespace()))
            continue;
        writer.writeCurrentToken(reader);
    }
    // Returning before commit makes QSaveFile discard its temporary file, so malformed input
    // leaves an existing output untouched.
    if (reader.hasError())
        return QStringLiteral("%1:%2: %3").arg(inPath).arg(reader.lineNumber()).arg(reader.errorString());
    writer.writeEndDocument();
    if (!out.commit())
        return QStringLiteral("cannot write %1").arg(outPath);
    return {};
}

} // namespace varelta::pseudo
