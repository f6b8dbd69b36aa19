#pragma once

#include "data/EntityClass.h"
#include "dataobj/entities/EmpThree.h"
#include "dataobj/entities/PlayHead.h"

#include <memory>

namespace varelta {

// One entry of a playlist: which catalogue item it plays and at which place. An item occurs at most
// once in a playlist, and no two entries of one playlist share a place.
class PlayItem : public data::EntityOf<PlayItem> {
public:
    static constexpr const char* QUALIFIED_NAME = "varelta.dataobj.PlayItem";
    static const data::EntityClass& entityClass();

    const std::shared_ptr<PlayHead>& playHead() const { return _playHead; }
    void setPlayHead(std::shared_ptr<PlayHead> v) { change("playHead", _playHead, std::move(v)); }
    const std::shared_ptr<EmpThree>& empThree() const { return _empThree; }
    void setEmpThree(std::shared_ptr<EmpThree> v) { change("empThree", _empThree, std::move(v)); }
    // The place in the playlist, from 1.
    int seq() const { return _seq; }
    void setSeq(int v) { change("seq", _seq, v); }

private:
    std::shared_ptr<PlayHead> _playHead;
    std::shared_ptr<EmpThree> _empThree;
    int _seq = 0;
};

} // namespace varelta
