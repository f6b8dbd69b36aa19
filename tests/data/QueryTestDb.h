/*
 * Gives query tests a filled database and a record of the answers. The add methods write rows with
 * plain inserts and create no entities. After that, run hands a definition to the translator and
 * collects its callbacks in an Outcome.
 */
#pragma once

// A real SQLite file in a fresh temporary folder with the catalogue, playlist and entry tables, and helpers
// to fill it and to run criteria definitions through the query translator.

#include "TempFolder.h"
#include "TestEntities.h"

#include "data/EntityManager.h"
#include "data/QueryTranslator.h"
#include "data/Responder.h"
#include "data/SQLManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace varelta::data::testfix {

// Both the manager's registration and the table creation use this list, so a class added here gets
// both.
inline std::vector<const EntityClass*> queryClasses() {
    return {&CatalogueItem::entityClass(), &Playlist::entityClass(), &PlaylistEntry::entityClass()};
}

// What a responder received.
struct Outcome {
    int results = 0;
    int faults = 0;
    Value result;
    Fault fault;

    // The callbacks capture this, so the Outcome must stay in place until the last one has run; a
    // copy made earlier would receive nothing.
    Responder responder() {
        Responder r;
        r.result = [this](const Value& v, const Value&) {
            ++results;
            result = v;
        };
        r.fault = [this](const Fault& f, const Value&) {
            ++faults;
            fault = f;
        };
        return r;
    }
    const List& list() const { return result.asList(); }
};

class QueryDb {
public:
    // With false the file gets no tables here, so the add methods fail until a test creates them.
    explicit QueryDb(bool createTables = true) : sql("q.db", folder.file("q.db"), false, queryClasses()) {
        sql.setEntityManager(&em);
        if (createTables)
            for (const EntityClass* cls : queryClasses())
                sql.createTable(*cls);
    }

    StatementResult exec(const std::string& text, std::vector<std::pair<std::string, Value>> params = {}) {
        SQLStatement st = sql.createStatement(text);
        for (auto& [name, value] : params)
            st.setParameter(name, value);
        return st.execute();
    }

    // Writes version 1 and the text 'FALSE' for hasFile directly, so no entity setter sees these
    // values.
    void addItem(const std::string& uid, const std::string& type, int seq, const std::string& name,
                 const std::string& title = "", int part = 0) {
        exec("INSERT INTO empThree (uid, version, type, seq, part, name, title, download, hasFile) "
             "VALUES (:u, 1, :t, :s, :p, :n, :ti, '', 'FALSE')",
             {{":u", uid}, {":t", type}, {":s", seq}, {":p", part}, {":n", name}, {":ti", title}});
    }
    void addHead(const std::string& uid, const std::string& name) {
        exec("INSERT INTO playHead (uid, version, name, description) VALUES (:u, 1, :n, 'd')",
             {{":u", uid}, {":n", name}});
    }
    void addEntry(const std::string& uid, const std::string& head, const std::string& item, int seq) {
        exec(
            "INSERT INTO playItem (uid, version, playHead_uid, empThree_uid, seq) VALUES (:u, 1, :h, :e, :s)",
            {{":u", uid}, {":h", head}, {":e", item}, {":s", seq}});
    }

    const EntityInfo& info(const EntityClass& cls) const { return *sql.getEntityInfo(cls); }

    // Runs a definition through the translator and gives what the responder received.
    Outcome run(const QueryDefinition& def) {
        Outcome out;
        Responder r = out.responder();
        QueryTranslator(sql).execute(def, &r);
        return out;
    }

    // The folder comes first because the constructor asks it for the path given to sql; it is also
    // destroyed last, after sql has gone.
    TempFolder folder;
    EntityManager em;
    SQLManager sql;
};

} // namespace varelta::data::testfix
