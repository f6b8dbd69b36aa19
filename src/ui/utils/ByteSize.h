#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstdint>

namespace varelta {

// A number of bytes as the screens show it: below a megabyte in whole kilobytes (at least 1 when
// there are any), below a gigabyte in megabytes with one decimal, above in gigabytes with one
// decimal. The number and its unit are joined by a no-break space, so a line never breaks between
// them; in a right-to-left screen the size is a bidirectional isolate, so number and unit keep their
// order.
class ByteSize {
    Q_DECLARE_TR_FUNCTIONS(varelta::ByteSize)
public:
    static constexpr double BYTES_PER_MB = 1048576.0;

    static QString text(std::int64_t bytes);
};

} // namespace varelta
