#pragma once

#include <QRegularExpression>
#include <QString>

namespace varelta {

// The browse lookup's search: the text is a pattern matched anywhere, ignoring case. A text that is
// not a valid pattern ("(" or "a[") is matched as the plain text it is, so a search never fails.
// Spaces at either end of the text are left out.
class LookupFilter {
public:
    explicit LookupFilter(const QString& searchText = {});

    bool isEmpty() const { return _empty; }
    // Whether the text was taken as plain text because it is not a valid pattern.
    bool isLiteral() const { return _literal; }
    bool matches(const QString& text) const;

private:
    bool _empty = true;
    bool _literal = false;
    QRegularExpression _pattern;
};

} // namespace varelta
