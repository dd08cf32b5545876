#include "qfw/application.h"
#include "sqz_app.h"

// The one application object.
CSqzApp theApp;

int main(int argc, char **argv) { return qfw::AppMain(argc, argv); }
