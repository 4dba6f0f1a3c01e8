#pragma once

#include <QString>
#include <functional>

namespace paper {

// Where the program's register lives. The program's folder comes first: a paper.mdb or
// paper.ini there is used, and so is a program folder that can be written (a build or a
// copied folder), where a missing file stays an error at the first cursor open. An installed
// program, whose folder holds neither and cannot be written, uses the user's data folder, and
// makes an empty register there on first use when there is none.
class RegisterLocation {
public:
    using WritableCheck = std::function<bool(const QString& folder)>;

    RegisterLocation(const QString& programFolder, const QString& userFolder,
                     const WritableCheck& isWritable = folderIsWritable);

    // For the running program: the executable's folder and QStandardPaths::AppDataLocation.
    static RegisterLocation forProgram();
    static bool folderIsWritable(const QString& folder);

    // The folder in which paper.mdb (or paper.ini) is.
    QString folder() const { return m_folder; }
    // True when a missing paper.mdb there is made on first use.
    bool makesEmptyRegister() const { return m_makesEmptyRegister; }

    // Makes an empty register with the schema at path, and its folder, unless a file is there.
    // The file appears whole: it is made under another name and renamed. Throws DbError.
    static void createIfMissing(const QString& path);

private:
    QString m_folder;
    bool m_makesEmptyRegister = false;
};

}  // namespace paper
