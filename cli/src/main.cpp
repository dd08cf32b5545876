// quillpack: compresses and decompresses files in the Quillpack stream
// format, and reports what each of the six settings makes of a file.
#include <cstdio>
#include <string>

#include "codec.h"
#include "console.h"
#include "file_io.h"
#include "options.h"
#include "report.h"

using namespace quillpack::cli;

int main(int argc, char **argv) {
    OpenStandardDescriptors();
    Options options;
    std::string error;
    switch (ParseArguments(argc, argv, &options, &error)) {
    case ParseOutcome::Done: return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_ERROR;
    case ParseOutcome::Error:
        std::fprintf(stderr, "quillpack: %s\nTry 'quillpack --help' for more information.\n",
                     error.c_str());
        return EXIT_ERROR;
    case ParseOutcome::Run: break;
    }

    InstallSignalHandlers();
    Console console(options.verbosity);
    if (options.files.empty()) options.files.push_back("-");

    switch (options.operation) {
    case Operation::Report: ReportFiles(options, options.files, console); break;
    case Operation::List: {
        ListState state;
        for (const std::string &file : options.files) ListFile(options, file, console, &state);
        ListTotals(state);
        break;
    }
    default:
        for (const std::string &file : options.files) ProcessFile(options, file, console);
        break;
    }

    // A listing or report that could not be written is no success either.
    if (const int error = FlushStdout(); error != 0) console.Error(STDOUT_NAME, ErrorText(error));
    return console.ExitStatus();
}
