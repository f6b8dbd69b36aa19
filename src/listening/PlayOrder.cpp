#include "listening/PlayOrder.h"

#include "data/CriteriaQuery.h"
#include "dataobj/ADM.h"

#include <QDebug>
#include <QString>

namespace varelta {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

PlayOrder::Neighbour PlayOrder::neighbour(const std::shared_ptr<EmpThree>& item,
                                          const std::shared_ptr<PlayItem>& entry, int direction,
                                          bool notStoredToo) {
    Neighbour found;
    if (!item)
        return found;
    data::Responder responder;
    responder.result = [&found](const data::Value& rows, const data::Value&) {
        if (rows.is(data::Value::Kind::List) && !rows.asList().empty() &&
            rows.asList().front().is(data::Value::Kind::Entity))
            found.row = rows.asList().front().asEntity();
    };
    responder.fault = [](const data::Fault& fault, const data::Value&) {
        qWarning().noquote() << "The item to play next could not be looked up:" << qs(fault.details());
    };
    data::DataManager& dm = ADM::DMan();
    using data::AndConstraint;
    using data::EqConstraint;
    using data::OrConstraint;
    // The query reports to the responder before execute() returns.
    try {
        if (const auto& playItem = entry) {
            data::CriteriaQuery query = dm.getCriteriaQuery(PlayItem::entityClass());
            query.setConstraint(std::make_shared<AndConstraint>(
                std::make_shared<EqConstraint>("playHead",
                                               data::Value(data::EntityPtr(playItem->playHead()))),
                std::make_shared<EqConstraint>("seq", data::Value(playItem->seq() + direction))));
            query.execute(&responder);
            if (auto nextEntry = std::dynamic_pointer_cast<PlayItem>(found.row))
                found.item = nextEntry->empThree();
        } else {
            // The next of the same type in catalogue order: the next part of this number, else the
            // first part of the next number. Parts share their number, so the number alone would skip
            // the later parts of an item and pick any part of the next. Backwards: the part before,
            // else the last part of the number before.
            data::CriteriaQuery query = dm.getCriteriaQuery(EmpThree::entityClass());
            auto samePart = std::make_shared<AndConstraint>(
                std::make_shared<EqConstraint>("seq", data::Value(item->seq())),
                std::make_shared<EqConstraint>("part", data::Value(item->part() + direction)));
            auto nextSeq = std::make_shared<EqConstraint>("seq", data::Value(item->seq() + direction));
            query.setConstraint(std::make_shared<AndConstraint>(
                std::make_shared<EqConstraint>("type", data::Value(item->type())),
                std::make_shared<OrConstraint>(samePart, nextSeq)));
            query.addSortField({.name = "seq", .descending = direction < 0, .numeric = true});
            query.addSortField({.name = "part", .descending = direction < 0, .numeric = true});
            query.execute(&responder);
            found.item = std::dynamic_pointer_cast<EmpThree>(found.row);
        }
    } catch (...) {
        responder.reportFault(data::Fault::from(std::current_exception()));
    }
    // Only a recording on the device can be gone on to, unless the listener lets it go on into one
    // that plays as it downloads.
    if (!found.item)
        return {};
    if (!found.item->hasFile() && (!notStoredToo || found.item->download().empty()))
        return {};
    return found;
}

} // namespace varelta
