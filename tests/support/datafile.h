// Reading the data files back: the header lines, the columns of each record letter and the
// records, split as the README's "Data files" lays them out (comma-separated, quoted fields).
#ifndef KIV2_TEST_DATAFILE_H
#define KIV2_TEST_DATAFILE_H

#include <map>
#include <string>
#include <vector>

namespace kiv2test {

struct DataRecord {
    std::string letter;
    std::string time;                // as written, ISO 8601 UTC
    double epoch = 0;                // the same in seconds since 1970
    std::vector<std::string> values; // the variables in the columns' order
};

struct DataFile {
    std::string path;
    std::vector<std::string> header;                         // every '!' line, in order
    std::map<std::string, std::vector<std::string>> columns; // letter -> variable names
    std::vector<DataRecord> records;

    std::vector<DataRecord> of(const std::string &letter) const;
    // The value of `column` in `record`; throws when the letter has no such column.
    std::string value(const DataRecord &record, const std::string &column) const;
};

// Splits one line at commas; a field in double quotes may hold commas and doubled quotes.
std::vector<std::string> split_csv(const std::string &line);
// "2026-12-21T10:00:00Z" or "...00.250Z" in seconds since 1970; -1 when it is no such time.
double parse_iso_time(const std::string &text);
// Reads a data file; throws with the path and line on a line that does not fit the layout.
DataFile read_data_file(const std::string &path);
// The data files (*.csv) of a directory, oldest name first.
std::vector<std::string> data_files(const std::string &dir);
// Every file of the directory (whose name holds `name_part`, such as a program's "_SKEL1_")
// read in name order, the records of all of them together.
DataFile read_data_dir(const std::string &dir, const std::string &name_part = "");

// Waits until the data files of `dir` hold a record of `letter` stamped `t`; gives it and the
// files read.
bool wait_data_record(const std::string &dir, const std::string &letter, double t,
                      DataRecord &out, DataFile &file);

} // namespace kiv2test

#endif
