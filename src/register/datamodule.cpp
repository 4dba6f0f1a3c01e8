#include "register/datamodule.h"

#include <QDir>

namespace paper {

Tdm1* dm1 = nullptr;

Tdm1::Tdm1(QObject* parent) : QObject(parent), m_con1(new paper::Connection(this)) {
    setObjectName(QStringLiteral("dm1"));
    m_con1->setObjectName(QStringLiteral("con1"));
    DataModuleCreate();
}

Tdm1::~Tdm1() {
    if (dm1 == this) dm1 = nullptr;
}

QString Tdm1::connectionStringFor(const QString& folder) {
    return RegisterLocation::sqliteConnectionString(folder);
}

void Tdm1::DataModuleCreate() {
    // Nothing touches the file here: the connection opens with the first cursor.
    // A paper.ini beside the program may name a PostgreSQL database instead of the file; an
    // installed program keeps its register in the user's data folder.
    m_con1->Close();
    useRegisterIn(RegisterLocation::forProgram());
}

void Tdm1::useRegisterIn(const RegisterLocation& where) {
    m_con1->setConnectionString(where.connectionString());
    m_con1->setRefusal(where.refusal());
    m_con1->setCreateMissingFile(where.makesEmptyRegister());
    m_con1->setMissingFileOwner(where.owner());
    m_desktop = where.desktop();
}

}  // namespace paper
