#include "ui/lookup/LookupFilter.h"

namespace varelta {

LookupFilter::LookupFilter(const QString& searchText) : _empty(searchText.isEmpty()) {
    if (_empty)
        return;
    _pattern = QRegularExpression(searchText, QRegularExpression::CaseInsensitiveOption);
    if (!_pattern.isValid()) {
        _literal = true;
        _pattern = QRegularExpression(QRegularExpression::escape(searchText),
                                      QRegularExpression::CaseInsensitiveOption);
    }
}

bool LookupFilter::matches(const QString& text) const {
    return _empty || _pattern.match(text).hasMatch();
}

} // namespace varelta
