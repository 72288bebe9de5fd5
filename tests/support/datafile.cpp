// Data files read back for the tests.
#include "datafile.h"

#include "harness.h"

#include <cstdio>
#include <ctime>
#include <sstream>
#include <stdexcept>

namespace kiv2test {

namespace {

// Parses data files into header lines, columns and records, and stops with an exception naming
// path and line at the first line that breaks the layout. read_data_file passes lines starting
// with '!' to take_header and the others to take_record, and both split fields with split_csv. A
// letter's column line must precede its records, because take_record checks their field count
// against it. read_data_dir joins several files into one DataFile, which wait_data_record rebuilds
// on each poll.
[[noreturn]] void bad_line(const std::string &path, int line, const std::string &why)
{
    throw std::runtime_error(path + ":" + std::to_string(line) + ": " + why);
}

void take_header(DataFile &f, const std::string &text, int line)
{
    f.header.push_back(text);
    if (text.compare(0, 5, "!row;") != 0)
        return;
    std::vector<std::string> fields = split_csv(text.substr(5));
    if (fields.size() < 2 || fields[1] != "Time")
        bad_line(f.path, line, "a column line without its letter and Time");
    // For "!row;A,Time,P,T" this stores P and T under letter A. A second column line for the same
    // letter replaces the list for the records that follow.
    f.columns[fields[0]].assign(fields.begin() + 2, fields.end());
}

void take_record(DataFile &f, const std::string &text, int line)
{
    std::vector<std::string> fields = split_csv(text);
    auto cols = f.columns.find(fields[0]);
    if (cols == f.columns.end())
        bad_line(f.path, line, "a record of letter '" + fields[0] + "' before its column line");
    // The 2 stands for the letter and the time, which the column list leaves out: columns P and T
    // need a record of four fields.
    if (fields.size() != cols->second.size() + 2)
        bad_line(f.path, line, "a record with " + std::to_string(fields.size()) +
                                   " fields where its columns make " +
                                   std::to_string(cols->second.size() + 2));
    DataRecord r;
    r.letter = fields[0];
    r.time = fields[1];
    r.epoch = parse_iso_time(r.time);
    if (r.epoch < 0)
        bad_line(f.path, line, "no time in '" + r.time + "'");
    r.values.assign(fields.begin() + 2, fields.end());
    f.records.push_back(std::move(r));
}

} // namespace

std::vector<std::string> split_csv(const std::string &line)
{
    // Starting with one empty field means that the result is never empty, and that "a," gives two
    // fields.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // This test must come before the plain quote test, or a doubled quote would toggle the
        // state twice and vanish. The input "a,""b" with its outer quotes yields the single field
        // a,"b.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

double parse_iso_time(const std::string &text)
{
    struct tm tm = {};
    int used = 0;
    // The %n stores how many characters were read and does not count as a conversion, so a full
    // match still returns 6.
    if (sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
               &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &used) != 6)
        return -1;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    double fraction = 0;
    std::string rest = text.substr(size_t(used));
    if (rest.size() > 1 && rest[0] == '.') {
        size_t digits = rest.find('Z');
        if (digits == std::string::npos)
            return -1;
        // For ".250Z" the Z is at index 4, so "0.250" is converted and "Z" remains for the check
        // below.
        fraction = std::stod("0" + rest.substr(0, digits));
        rest = rest.substr(digits);
    }
    if (rest != "Z")
        return -1;
    // timegm takes the fields as UTC, whatever time zone the test runs in.
    return double(timegm(&tm)) + fraction;
}

std::vector<DataRecord> DataFile::of(const std::string &letter) const
{
    std::vector<DataRecord> out;
    for (const DataRecord &r : records)
        if (r.letter == letter)
            out.push_back(r);
    return out;
}

std::string DataFile::value(const DataRecord &record, const std::string &column) const
{
    auto cols = columns.find(record.letter);
    if (cols != columns.end())
        for (size_t i = 0; i < cols->second.size() && i < record.values.size(); ++i)
            if (cols->second[i] == column)
                return record.values[i];
    throw std::runtime_error("record '" + record.letter + "' has no column " + column);
}

DataFile read_data_file(const std::string &path)
{
    DataFile f;
    f.path = path;
    std::istringstream in(read_file(path));
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        if (text.empty())
            bad_line(path, line, "an empty line");
        if (text[0] == '!')
            take_header(f, text, line);
        else
            take_record(f, text, line);
    }
    return f;
}

std::vector<std::string> data_files(const std::string &dir)
{
    std::vector<std::string> out;
    // The size test keeps the subtraction from wrapping on short names, and leaves out a file
    // called just ".csv". list_dir sorts, so the result is in name order.
    for (const std::string &name : list_dir(dir))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".csv") == 0)
            out.push_back(dir + "/" + name);
    return out;
}

DataFile read_data_dir(const std::string &dir, const std::string &name_part)
{
    DataFile all;
    all.path = dir;
    for (const std::string &path : data_files(dir)) {
        // Just the file name is searched, so a match in the directory's path does not count. An
        // empty name_part matches every file.
        if (path.substr(path.rfind('/') + 1).find(name_part) == std::string::npos)
            continue;
        DataFile f = read_data_file(path);
        all.header.insert(all.header.end(), f.header.begin(), f.header.end());
        for (auto &[letter, cols] : f.columns)
            all.columns[letter] = cols;
        all.records.insert(all.records.end(), f.records.begin(), f.records.end());
    }
    return all;
}

bool wait_data_record(const std::string &dir, const std::string &letter, double t,
                      DataRecord &out, DataFile &file)
{
    return wait_until([&] {
        // Each poll replaces `file`, so after a timeout it holds the last reading while `out` is
        // unchanged.
        file = read_data_dir(dir);
        for (const DataRecord &r : file.of(letter))
            if (r.epoch == t) {
                out = r;
                return true;
            }
        return false;
    });
}

} // namespace kiv2test
