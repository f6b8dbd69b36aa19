#pragma once

// A database of its own for a screen test, in a temporary folder, holding exactly the rows a case
// adds; and a navigator whose screens are shown in a phone-sized frame so they can be tapped.
// Header-only: the layers above dataobj include it, the support library itself does not need them.

#include "dataobj/ADM.h"
#include "platform/ViewNavigator.h"

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace varelta::testing {

class TempCatalogue {
public:
    TempCatalogue() {
        ADM::releaseInstance();
        ADM::Setup setup;
        setup.shippedFile = _dir.filePath("no-catalogue.db");
        setup.workingFile = _dir.filePath("com.orbekin.vr/com.orbekin.vr.db");
        ADM& adm = ADM::instance(setup);
        EXPECT_TRUE(adm.startupError().isEmpty()) << adm.startupError().toStdString();
    }
    ~TempCatalogue() { ADM::releaseInstance(); }
    TempCatalogue(const TempCatalogue&) = delete;
    TempCatalogue& operator=(const TempCatalogue&) = delete;

    QString databasePath() const { return ADM::instance().databasePath(); }

    static void insert(const data::EntityPtr& e) {
        bool ok = false;
        std::string why;
        data::Responder r;
        r.result = [&](const data::Value& v, const data::Value&) { ok = !v.isNone(); };
        r.fault = [&](const data::Fault& f, const data::Value&) { why = f.message(); };
        ADM::DMan().insert(e, &r);
        EXPECT_TRUE(ok) << "fixture row not written: " << why;
    }
    static std::shared_ptr<EmpThree> item(const std::string& type, int seq, const std::string& name,
                                          const std::string& title = {}, bool hasFile = false) {
        auto e = std::make_shared<EmpThree>();
        e->setType(type);
        e->setSeq(seq);
        e->setPart(1);
        e->setName(name);
        e->setTitle(title);
        e->setHasFile(hasFile);
        insert(e);
        return e;
    }
    static std::shared_ptr<PlayHead> playlist(const std::string& name, const std::string& description = {}) {
        auto e = std::make_shared<PlayHead>();
        e->setName(name);
        e->setDescription(description);
        insert(e);
        return e;
    }
    static std::shared_ptr<PlayItem> entry(const std::shared_ptr<PlayHead>& list,
                                           const std::shared_ptr<EmpThree>& what, int seq) {
        auto e = std::make_shared<PlayItem>();
        e->setPlayHead(list);
        e->setEmpThree(what);
        e->setSeq(seq);
        insert(e);
        return e;
    }
    // The rows of a raw query, each as "col=value|col=value" in column order; the query must succeed.
    static std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        const data::DataResult result = ADM::DMan().executeSQL(sql);
        EXPECT_FALSE(result.hadError) << sql << ": " << (result.sqlError ? result.sqlError->details() : "");
        if (!result.sqlResult)
            return out;
        for (const auto& row : result.sqlResult->rows) {
            std::string line;
            for (const auto& [name, value] : *row)
                line += (line.empty() ? "" : "|") + name + "=" + value.toString();
            out.push_back(line);
        }
        return out;
    }

private:
    QTemporaryDir _dir;
};

// A navigator showing its screens in a 480 x 800 frame.
struct Stage {
    ViewNavigator nav;
    QWidget frame;

    Stage() {
        frame.resize(480, 800);
        QObject::connect(&nav, &ViewNavigator::viewCreated, &frame, [this](View* v) {
            v->setParent(&frame);
            v->setGeometry(frame.rect());
            v->show();
        });
        QObject::connect(&nav, &ViewNavigator::activeViewChanged, &frame,
                         [](View* v, Transition, ViewNavigator::Direction) { v->raise(); });
        frame.show();
    }
    template <class T> T* active() const { return qobject_cast<T*>(nav.activeView()); }
};

} // namespace varelta::testing
