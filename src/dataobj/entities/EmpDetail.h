#pragma once

#include "data/Blob.h"
#include "data/EntityClass.h"

#include <string>

namespace varelta {

// The detail row of one catalogue item: its downloaded recording and the resume position.
class EmpDetail : public data::EntityOf<EmpDetail> {
public:
    static constexpr const char* QUALIFIED_NAME = "varelta.dataobj.EmpDetail";
    static const data::EntityClass& entityClass();

    // The uid of the EmpThree row this detail belongs to.
    const std::string& etId() const { return _etId; }
    void setEtId(std::string v) { change("et_id", _etId, std::move(v)); }
    const std::string& fname() const { return _fname; }
    void setFname(std::string v) { change("fname", _fname, std::move(v)); }
    const std::string& detail() const { return _detail; }
    void setDetail(std::string v) { change("detail", _detail, std::move(v)); }
    // Resume position in milliseconds. Held in whole milliseconds: a fraction is cut off.
    double position() const { return _position; }
    void setPosition(double ms);
    // The recording, exactly the bytes received; empty when none was downloaded.
    const data::Blob& file() const { return _file; }
    void setFile(data::Blob v) { change("file", _file, std::move(v)); }

private:
    std::string _etId;
    std::string _fname;
    std::string _detail;
    double _position = 0;
    data::Blob _file;
};

} // namespace varelta
