#include "data/udm1.h"

#include <QCoreApplication>
#include <QDir>

#include "data/registerlocation.h"

namespace paper {

Tdm1* dm1 = nullptr;

Tdm1::Tdm1(QObject* parent) : QObject(parent), con1(new paper::Connection(this))
{
    setObjectName(QStringLiteral("dm1"));
    con1->setObjectName(QStringLiteral("con1"));
    DataModuleCreate();
}

Tdm1::~Tdm1()
{
    if (dm1 == this) dm1 = nullptr;
}

QString Tdm1::connectionStringFor(const QString& folder)
{
    return RegisterLocation::sqliteConnectionString(folder);
}

void Tdm1::DataModuleCreate()
{
    // Nothing touches the file here: the connection opens with the first cursor.
    // A paper.ini beside the program may name a PostgreSQL database instead of the file.
    con1->Close();
    const RegisterLocation where =
        RegisterLocation::inFolder(QCoreApplication::applicationDirPath());
    con1->setConnectionString(where.connectionString());
    con1->setRefusal(where.refusal());
}

}  // namespace paper
