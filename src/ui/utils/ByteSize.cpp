#include "ui/utils/ByteSize.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace varelta {

namespace {

// In a right-to-left screen a number and a unit in Latin letters are separate runs, and "5.1 MB"
// would read "MB 5.1". Isolated, the size keeps the order of its own first letters: a translated
// unit in a right-to-left script still reads right to left.
QString isolated(const QString& size) {
    if (QGuiApplication::layoutDirection() != Qt::RightToLeft)
        return size;
    return QChar(0x2068) + size + QChar(0x2069);
}

QString unisolated(std::int64_t bytes) {
    if (bytes <= 0)
        return ByteSize::tr("%1\u00A0KB").arg(0);
    const double mb = double(bytes) / ByteSize::BYTES_PER_MB;
    if (mb < 1)
        return ByteSize::tr("%1\u00A0KB").arg(std::max<long long>(1, std::llround(mb * 1024)));
    // 1023.96 MB would read "1024.0 MB": it is shown as the gigabyte it rounds to.
    if (std::round(mb * 10) / 10 < 1024)
        return ByteSize::tr("%1\u00A0MB").arg(mb, 0, 'f', 1);
    return ByteSize::tr("%1\u00A0GB").arg(mb / 1024, 0, 'f', 1);
}

} // namespace

QString ByteSize::text(std::int64_t bytes) {
    return isolated(unisolated(bytes));
}

} // namespace varelta
