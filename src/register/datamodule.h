#pragma once

#include <QObject>

#include "register/connection.h"
#include "register/registerlocation.h"

namespace paper {

// The data module: holds the one connection that every table cursor uses.
class Tdm1 : public QObject {
    Q_OBJECT
public:
    explicit Tdm1(QObject* parent = nullptr);
    ~Tdm1() override;

    // "Provider=SQLite;User ID=Admin;Data Source=" + folder (ending in its separator) + paper.mdb.
    static QString connectionStringFor(const QString& folder);

    void DataModuleCreate();
    // Points the connection at the register in that place.
    void useRegisterIn(const RegisterLocation& where);
    // Where stored paths are on this desktop and which programs open which types here.
    const DesktopSettings& desktop() const { return m_desktop; }
    void setDesktop(DesktopSettings desktop) { m_desktop = std::move(desktop); }

    paper::Connection* con1() const { return m_con1; }

private:
    paper::Connection* m_con1;
    DesktopSettings m_desktop;
};

// The instance made at start-up.
extern Tdm1* dm1;

}  // namespace paper
