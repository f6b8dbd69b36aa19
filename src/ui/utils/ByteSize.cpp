#include "ui/utils/ByteSize.h"

#include <algorithm>
#include <cmath>

namespace varelta {

QString ByteSize::text(std::int64_t bytes) {
    if (bytes <= 0)
        return tr("%1\u00A0KB").arg(0);
    const double mb = double(bytes) / BYTES_PER_MB;
    if (mb < 1)
        return tr("%1\u00A0KB").arg(std::max<long long>(1, std::llround(mb * 1024)));
    // 1023.96 MB would read "1024.0 MB": it is shown as the gigabyte it rounds to.
    if (std::round(mb * 10) / 10 < 1024)
        return tr("%1\u00A0MB").arg(mb, 0, 'f', 1);
    return tr("%1\u00A0GB").arg(mb / 1024, 0, 'f', 1);
}

} // namespace varelta
