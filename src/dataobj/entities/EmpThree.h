#pragma once

#include "data/EntityClass.h"

#include <string>

namespace varelta {

// One catalogue item: a sermon ("S"), a letter ("L") or a saying ("Y"), or one part of a longer one.
// The rows ship with the catalogue; the program changes only hasFile.
class EmpThree : public data::EntityOf<EmpThree> {
public:
    static constexpr const char* QUALIFIED_NAME = "varelta.dataobj.EmpThree";
    static const data::EntityClass& entityClass();

    const std::string& type() const { return _type; }
    void setType(std::string v) { change("type", _type, std::move(v)); }
    int seq() const { return _seq; }
    void setSeq(int v) { change("seq", _seq, v); }
    int part() const { return _part; }
    void setPart(int v) { change("part", _part, v); }
    const std::string& name() const { return _name; }
    void setName(std::string v) { change("name", _name, std::move(v)); }
    const std::string& title() const { return _title; }
    void setTitle(std::string v) { change("title", _title, std::move(v)); }
    // The recording's id at the download host; empty while no recording is available.
    const std::string& download() const { return _download; }
    void setDownload(std::string v) { change("download", _download, std::move(v)); }
    // The recording is stored in the item's EmpDetail row.
    bool hasFile() const { return _hasFile; }
    void setHasFile(bool v) { change("hasFile", _hasFile, v); }

private:
    std::string _type;
    int _seq = 0;
    int _part = 0;
    std::string _name;
    std::string _title;
    std::string _download;
    bool _hasFile = false;
};

} // namespace varelta
