/*
 * Applies a list of steps to the database in one transaction, so their writes are kept together or
 * not at all. SQLManager::bulkOperation() opens the transaction and hands each record to BulkRun,
 * which makes single row changes (UPDATES) or replaces whole tables (LOAD). Field values pass
 * through string2db(), which picks the stored form by the property's type name. A step that throws
 * a std::exception undoes the run and is reported as a fault to the optional responder.
 */
#include "data/BulkOperation.h"

#include "data/Diagnostics.h"
#include "data/EntityRegistry.h"
#include "data/FrameworkError.h"
#include "data/Record.h"
#include "data/Responder.h"
#include "data/SQLConversions.h"
#include "data/SQLManager.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>

namespace varelta::data {

namespace {

const char* const FAILURE_TEXT = "Error performing bulk database operations";

// The items of a collection: a list's members, or a record's values in turn.
List itemsOf(const Value& collection) {
    if (collection.is(Value::Kind::List))
        return collection.asList();
    // A record gives its values without their names; any other kind gives an empty list, so the
    // caller's loop does nothing.
    List items;
    if (collection.is(Value::Kind::Record))
        for (const auto& [name, value] : *collection.asRecord())
            items.push_back(value);
    return items;
}

const Record* recordOf(const Value& v) {
    return v.is(Value::Kind::Record) ? v.asRecord().get() : nullptr;
}

// The record a value holds, or an empty one.
const Record& recordOrEmpty(const Value& v) {
    static const Record empty;
    const Record* r = recordOf(v);
    return r ? *r : empty;
}

std::string textOf(const Value& v) {
    return v.is(Value::Kind::Text) ? v.asText() : v.toString();
}

// The whole text as a number (surrounding blanks allowed; an empty text is 0), or none.
std::optional<double> readNumber(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    if (begin == end)
        return 0.0;
    std::string trimmed = text.substr(begin, end - begin);
    char* stop = nullptr;
    double d = std::strtod(trimmed.c_str(), &stop);
    // strtod stops at the first character it cannot read, so "12abc" leaves stop short of the end
    // and gives none instead of 12.
    if (stop != trimmed.c_str() + trimmed.size())
        return std::nullopt;
    return d;
}

// Truncates towards zero and wraps into the signed 32-bit range.
std::int32_t toInt32(double d) {
    if (!std::isfinite(d))
        return 0;
    // 3000000000 becomes -1294967296; -1.5 is cut to -1, lifted to 4294967295 and read back as -1.
    // The wrap comes before the cast, as casting a double outside the target's range is undefined.
    double wrapped = std::fmod(std::trunc(d), 4294967296.0);
    if (wrapped < 0)
        wrapped += 4294967296.0;
    auto u = static_cast<std::uint32_t>(wrapped);
    return static_cast<std::int32_t>(u);
}

// Rolls the transaction back unless it was committed.
class ImmediateTransaction {
public:
    // IMMEDIATE takes the write lock at once, so the run cannot do half its work and then fail to
    // get it.
    explicit ImmediateTransaction(SQLManager& sql) : _sql(sql) { run("BEGIN IMMEDIATE"); }
    ~ImmediateTransaction() { rollback(); }
    ImmediateTransaction(const ImmediateTransaction&) = delete;
    ImmediateTransaction& operator=(const ImmediateTransaction&) = delete;

    void commit() {
        run("COMMIT");
        _done = true;
    }

    void rollback() noexcept {
        if (_done)
            return;
        // Set first, so the rollback in bulkOperation() and the later one in the destructor send a
        // single ROLLBACK.
        _done = true;
        try {
            run("ROLLBACK");
        } catch (const std::exception&) {
            // After some failures the engine has rolled back by itself; nothing is left to undo.
        }
    }

private:
    void run(const char* text) {
        SQLStatement st = _sql.createStatement(text);
        st.execute();
    }
    SQLManager& _sql;
    bool _done = false;
};

// Carries out the steps of one run. It leaves the transaction alone: a failing statement throws
// out of step(), and bulkOperation() undoes the work.
class BulkRun {
public:
    BulkRun(SQLManager& sql, const Responder* responder) : _sql(sql), _responder(responder) {}

    void step(const Record& step) {
        const Value type = step.get("type");
        if (type == Value("UPDATES"))
            bulkUpdates(itemsOf(step.get("data")));
        else if (type == Value("LOAD"))
            bulkLoad(itemsOf(step.get("data")));
    }

private:
    void progress(std::size_t i, std::size_t n, std::string text) {
        if (!_responder)
            return;
        // Sent before the item is carried out: of 4 items the first reports 25, and the last 100
        // with its own work still ahead.
        _responder->reportResult(
            Record::make({{"type", "PROGRESS"},
                          {"pcent", 100.0 * static_cast<double>(i) / static_cast<double>(n)},
                          {"text", std::move(text)}}));
    }

    const EntityInfo* tableInfo(const Record& r) const {
        return _sql.registry().getEntityInfoForTable(textOf(r.get("tableName")));
    }

    void bulkUpdates(const List& changes) {
        const std::size_t n = changes.size();
        for (std::size_t i = 1; i <= n; ++i) {
            const Record* change = recordOf(changes[i - 1]);
            const EntityInfo* info = change ? tableInfo(*change) : nullptr;
            // Entries that are no record, or whose table has no EntityInfo, are skipped but keep
            // their number, so the reported percentages can jump.
            if (!info)
                continue;
            progress(i, n, "Update " + std::to_string(i) + " of " + std::to_string(n));
            const Value type = change->get("type");
            const Value valuesValue = change->get("values");
            const Record& values = recordOrEmpty(valuesValue);
            if (type == Value("INSERT"))
                insertRow(*info, values);
            else if (type == Value("UPDATE"))
                updateRow(*info, values);
            else if (type == Value("DELETE"))
                deleteRow(*info, values);
        }
    }

    void insertRow(const EntityInfo& info, const Record& values) {
        SQLStatement st = _sql.createStatement(EntityRegistry::insertSQL(info));
        bindRow(st, info, values);
        // Set after bindRow(), so a new row starts at version 1 even when the change brings
        // another.
        st.setParameter(":version", 1);
        st.execute();
    }

    void bindRow(SQLStatement& st, const EntityInfo& info, const Record& values) {
        for (const auto& prop : info.propertyList)
            st.setParameter(":" + prop->fieldName, string2db(*prop, values.get(prop->fieldName)));
    }

    void updateRow(const EntityInfo& info, const Record& values) {
        std::string text = "UPDATE " + info.tableName + "\nSET version = (version + 1)";
        SQLStatement st = _sql.createStatement();
        for (const auto& prop : info.propertyList) {
            const std::string& field = prop->fieldName;
            // find() tells an absent field from an empty one: the absent one stays out of SET and
            // keeps its stored value. The stored version is counted up instead of taken from the
            // change.
            const Value* value = values.find(field);
            if (!value || field == "version")
                continue;
            // The uid only picks the row, so it is bound but not written.
            if (field != "uid")
                text += ",\n" + field + " = :" + field;
            st.setParameter(":" + field, string2db(*prop, *value));
        }
        text += "\nWHERE uid = :uid";
        st.setText(std::move(text));
        st.execute();
    }

    void deleteRow(const EntityInfo& info, const Record& values) {
        SQLStatement st = _sql.createStatement(EntityRegistry::removeSQL(info));
        st.setParameter(":uid", values.get("uid"));
        st.execute();
    }

    void bulkLoad(const List& loads) {
        const std::size_t n = loads.size();
        for (std::size_t i = 1; i <= n; ++i) {
            const Record* load = recordOf(loads[i - 1]);
            const EntityInfo* info = load ? tableInfo(*load) : nullptr;
            if (!info)
                continue;
            progress(i, n, "Updating table " + info->tableName);
            // A parameter cannot stand for a table name, so it goes into the text, taken from the
            // EntityInfo and not from the load. A load without records leaves the table empty; a
            // later failure brings the old rows back.
            _sql.createStatement("DELETE FROM " + info->tableName).execute();
            // One prepared insert for the whole table; each row assigns all its parameters anew.
            SQLStatement insert = _sql.createStatement(EntityRegistry::insertSQL(*info));
            for (const auto& rowValue : itemsOf(load->get("records"))) {
                insert.clearParameters();
                bindRow(insert, *info, recordOrEmpty(rowValue));
                insert.execute();
            }
        }
    }

    SQLManager& _sql;
    const Responder* _responder;
};

} // namespace

Value string2db(const PropertyInfo& property, const Value& value) {
    if (value.isNone())
        return {};
    const std::string text = textOf(value);
    const std::string& type = property.propertyTypeName;
    if (type == "String" || type == "Array")
        return text;
    if (type == "int") {
        auto n = readNumber(text);
        // Unreadable text becomes 0 here but no value for a Number; an empty text is 0 for both.
        return n ? Value(toInt32(*n)) : Value(0);
    }
    if (type == "Number") {
        auto n = readNumber(text);
        return n && !std::isnan(*n) ? Value(*n) : Value();
    }
    if (type == "Date") {
        auto d = parseISODate(text);
        return d ? Value(*d) : Value();
    }
    if (type == "Boolean") {
        // Only the first character counts: "yes" and "true" give TRUE, "on" and an empty text give
        // FALSE.
        char first =
            text.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        return (first == 'Y' || first == 'T' || first == '1') ? "TRUE" : "FALSE";
    }
    if (property.references)
        return text;
    const std::string table = property.entity ? property.entity->tableName : std::string();
    // An unknown type does not stop the run: it is logged and the field gets no value.
    Diagnostics::write("Table: " + table + ", field: " + property.fieldName +
                       ", property: " + property.property);
    Diagnostics::write("\tDon't know how to convert properties of type " + type);
    return {};
}

bool SQLManager::bulkOperation(const List& bulkOps, const Responder* responder) {
    // Opened outside the try, so a failing BEGIN reaches the caller as an exception, without a
    // fault report.
    ImmediateTransaction transaction(*this);
    try {
        BulkRun run(*this, responder);
        for (const auto& step : bulkOps)
            if (const Record* r = recordOf(step))
                run.step(*r);
        // Inside the try, so a failing COMMIT is rolled back and reported like a failing step.
        transaction.commit();
    } catch (const std::exception& e) {
        Diagnostics::write(FAILURE_TEXT);
        Diagnostics::write(std::string("\t") + e.what());
        // Undone before anyone hears of the failure.
        transaction.rollback();
        if (responder)
            responder->reportFault(Fault::from(std::make_exception_ptr(FrameworkError(FAILURE_TEXT))));
        return false;
    }
    if (responder)
        responder->reportResult(Record::make({{"type", "COMPLETE"}}));
    return true;
}

} // namespace varelta::data
