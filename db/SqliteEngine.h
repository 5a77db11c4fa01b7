#pragma once

#include "db/Engine.h"

#include <QString>

#include <memory>

struct sqlite3;

namespace qz::db {

// The file name of a company's database in the folder of a "sqlite:" setting,
// "QZ_<code>.sqlite". Fails when the code is empty or not a plain file name (a path separator,
// "..", a drive colon or a control character), so that the setting cannot reach another file.
QString SqliteCompanyFileName(const QString& company);

// The embedded engine: every company database is a file of one folder, opened read-only.
class SqliteEngine : public Engine {
  public:
    // Fails when the folder does not exist or is a file. Until a company is selected the current
    // database is an empty one in memory, as a login's default database would be.
    explicit SqliteEngine(QString folder);
    ~SqliteEngine() override;

    // Opens the folder's file of the company, its name matched without regard to case; fails
    // when there is none or more than one.
    void selectCompanyDatabase(const QString& company) override;
    std::unique_ptr<Cursor> open(const std::string& sql, const Parameters& parameters) override;
    void execute(const std::string& sql, const Parameters& parameters) override;

    struct Closer {
        void operator()(sqlite3* db) const;
    };
    using Handle = std::unique_ptr<sqlite3, Closer>;

  private:
    QString folder_;
    Handle db_;
};

}  // namespace qz::db
