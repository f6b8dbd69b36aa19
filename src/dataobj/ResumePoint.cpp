#include "dataobj/ResumePoint.h"

#include "dataobj/ADM.h"

#include "data/StoredNumber.h"

#include <cmath>
#include <vector>

namespace varelta {

namespace {

using Names = std::vector<std::string>;

} // namespace

bool ResumePoint::save(const ResumePoint& point) {
    if (point.empThreeUid.empty())
        return false;
    // The id is always 1, so each save replaces the row before it. The fraction is cut off, not
    // rounded: 1500.9 would be stored as 1500.
    const auto result = ADM::DMan().executeSQL(
        "INSERT OR REPLACE INTO resumePoint (id, empThree_uid, playItem_uid, position) VALUES (1, :e, :p, :ms)",
        Names{":e", ":p", ":ms"},
        {data::Value(point.empThreeUid), data::Value(point.playItemUid),
         data::Value(static_cast<std::int64_t>(std::trunc(data::storedPosition(point.position))))});
    return !result.hadError;
}

std::optional<ResumePoint> ResumePoint::load() {
    const auto result = ADM::DMan().executeSQL("SELECT empThree_uid, playItem_uid, position FROM resumePoint");
    const data::RecordPtr row = result.resultObject();
    if (!row)
        return std::nullopt;
    ResumePoint point;
    point.empThreeUid = row->get("empThree_uid").toString();
    point.playItemUid = row->get("playItem_uid").toString();
    point.position = data::storedPosition(row->get("position").toNumber().value_or(0));
    // Matches save(), which refuses an empty item uid: such a row counts as no checkpoint.
    if (point.empThreeUid.empty())
        return std::nullopt;
    return point;
}

bool ResumePoint::clear() {
    return !ADM::DMan().executeSQL("DELETE FROM resumePoint").hadError;
}

bool ResumePoint::applyPending() {
    const std::optional<ResumePoint> point = load();
    if (!point)
        return false;
    ADM& adm = ADM::instance();
    // Only a checkpoint of an item that is still downloaded, or was played while it downloaded and
    // keeps what arrived, is worth resuming.
    const std::shared_ptr<EmpThree> item = adm.getEmpThree(point->empThreeUid);
    if (!item || (!item->hasFile() && adm.recordingState(item->uid()).stored == 0)) {
        clear();
        return false;
    }
    // A plain statement: the entity update would rewrite the recording held in the same row.
    const auto written = ADM::DMan().executeSQL(
        "UPDATE empDetail SET position = :ms WHERE et_id = :e", Names{":ms", ":e"},
        {data::Value(static_cast<std::int64_t>(data::storedPosition(point->position))), data::Value(point->empThreeUid)});
    if (written.hadError)
        return false; // kept for the next start
    if (!point->playItemUid.empty() && adm.getPlayItem(point->playItemUid))
        adm.setParamValue(ADM::LAST_PLAYED_PLAYITEM_UID, point->playItemUid);
    else
        adm.setParamValue(ADM::LAST_PLAYED_EMPTHREE_UID, point->empThreeUid);
    clear();
    return true;
}

} // namespace varelta
