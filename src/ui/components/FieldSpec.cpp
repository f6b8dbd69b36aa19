/*
 * Parses a short text specification into tokens and builds one line of text for an item from them.
 * The constructor cuts the text at commas and sorts the pieces by the marks in them; one plain
 * field name leaves the token list empty. line() then takes the tokens in order, reads values
 * through fieldOf(), tests alternatives and path steps with holdsValue(), and leaves turning a
 * value into text to the caller's formatter.
 */
#include "ui/components/FieldSpec.h"

#include "data/Entity.h"
#include "data/EntityClass.h"
#include "data/Record.h"

namespace varelta {

namespace {

// Empty pieces are kept, so "a,,b" gives "a", "" and "b", and an empty text gives one empty piece;
// the result is never empty.
std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(at, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

// A path like "empThree.name"; a leading dot alone does not make one.
bool isDottedPath(const std::string& alternative) {
    return alternative.find('.', 1) != std::string::npos;
}

} // namespace

FieldSpec::FieldSpec(std::string spec) : _spec(std::move(spec)) {
    const std::vector<std::string> pieces = split(_spec, ',');
    if (pieces.size() == 1 && _spec.find('.') == std::string::npos)
        return;
    for (const std::string& piece : pieces) {
        // The marks are tested before the "$", so a piece holding "|" or "." becomes a List even
        // when it starts with "$".
        if (piece.find('|') == std::string::npos && piece.find('.') == std::string::npos) {
            if (!piece.empty() && piece.front() == '$')
                _tokens.push_back({Token::Kind::Format, {piece.substr(1)}});
            else
                _tokens.push_back({Token::Kind::Field, {piece}});
        } else {
            _tokens.push_back({Token::Kind::List, split(piece, '|')});
        }
    }
}

data::Value FieldSpec::fieldOf(const data::Value& item, const std::string& name) {
    if (item.is(data::Value::Kind::Entity)) {
        const data::EntityPtr& entity = item.asEntity();
        if (!entity)
            return {};
        const data::PropertyDef* property = entity->getClass().property(name);
        return property ? property->get(*entity) : data::Value();
    }
    if (item.is(data::Value::Kind::Record) && item.asRecord())
        return item.asRecord()->get(name);
    // Numbers, texts and null records end here, so a path that tries to step through one finds
    // nothing instead of failing.
    return {};
}

bool FieldSpec::holdsValue(const data::Value& value) {
    if (value.isNone())
        return false;
    if (value.is(data::Value::Kind::Text))
        return !value.asText().empty();
    if (value.is(data::Value::Kind::Entity))
        return value.asEntity() != nullptr;
    if (value.is(data::Value::Kind::Record))
        return value.asRecord() != nullptr;
    // A number counts even when it is zero, so an alternative holding 0 is shown.
    return true;
}

std::string FieldSpec::line(const data::Value& item, const std::string& separator,
                            const Formatter& format) const {
    if (_spec.empty())
        return {};
    // The whole text is the field name here. The formatter is called even when the field is none,
    // unlike for alternatives.
    if (_tokens.empty())
        return format(_spec, fieldOf(item, _spec));
    std::string out;
    for (std::size_t t = 0; t < _tokens.size(); ++t) {
        const Token& token = _tokens[t];
        switch (token.kind) {
        case Token::Kind::Format:
            out += token.parts.front();
            // A line break starts the next part directly.
            if (token.parts.front() != "\r")
                out += separator;
            break;
        case Token::Kind::Field:
            out += format(token.parts.front(), fieldOf(item, token.parts.front()));
            out += separator;
            break;
        case Token::Kind::List:
            for (const std::string& alternative : token.parts) {
                if (isDottedPath(alternative)) {
                    // Walk the path; a step that finds nothing drops the whole alternative.
                    data::Value at = item;
                    // Ends as the last name walked: for "boss.name" the formatter is given "name",
                    // so a rule tied to a field name also works at the end of a path.
                    std::string step;
                    bool reached = true;
                    for (const std::string& name : split(alternative, '.')) {
                        at = fieldOf(at, name);
                        step = name;
                        if (!holdsValue(at)) {
                            reached = false;
                            break;
                        }
                    }
                    if (reached)
                        out += format(step, at);
                } else {
                    const data::Value value = fieldOf(item, alternative);
                    if (holdsValue(value)) {
                        out += format(alternative, value);
                        break;
                    }
                }
            }
            // No separator follows a list that ends the line. With a space as separator,
            // "first,$\r,boss.name" for Ann, whose boss is Bo, gives "Ann \rBo".
            if (t + 1 < _tokens.size())
                out += separator;
            break;
        }
    }
    return out;
}

} // namespace varelta
