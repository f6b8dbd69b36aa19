#include "ui/lookup/LookupFilter.h"

namespace varelta {

LookupFilter::LookupFilter(const QString& searchText) {
    // A phone keyboard leaves a space after the last word; no search means one at either end.
    const QString text = searchText.trimmed();
    _empty = text.isEmpty();
    if (_empty)
        return;
    _pattern = QRegularExpression(text, QRegularExpression::CaseInsensitiveOption);
    if (!_pattern.isValid()) {
        _literal = true;
        _pattern = QRegularExpression(QRegularExpression::escape(text), QRegularExpression::CaseInsensitiveOption);
    }
}

bool LookupFilter::matches(const QString& text) const {
    return _empty || _pattern.match(text).hasMatch();
}

} // namespace varelta
