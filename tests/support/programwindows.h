#pragma once

// The program's main window for the tests that open its child windows from the navigation
// commands: the four window classes known by name and the opener program window's class given,
// as the program's entry does, and the window shown as at start. Link the test with
// paper_documents and paper_forms.

#include "app/mainwindow.h"
#include "app/windowregistry.h"
#include "documents/documentwindow.h"
#include "forms/categorywindow.h"
#include "forms/departmentwindow.h"
#include "forms/filetypewindow.h"
#include "forms/recyclewindow.h"

namespace paper::test {

inline TfmMain* showProgramMainWindow() {
    registerWindowClass<Tfmpaper>();
    registerWindowClass<Tfmfiletype>();
    registerWindowClass<Tfmdep>();
    registerWindowClass<Tfmcat>();
    registerWindowClass<Tfmrecycle>();
    auto* main = new TfmMain;
    main->setFileTypeWindowClass(&Tfmfiletype::staticMetaObject);
    main->showAtStart();
    return main;
}

}  // namespace paper::test
