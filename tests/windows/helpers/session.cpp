// A stand-in for a tool kept alive between requests ("-stay_open True -@ -"): it reads one argument
// a line from its input and answers each "-executeN" with "{readyN}". Its output is in the C
// runtime's text mode, so its lines end in CR LF as a Windows tool's do.
//   -echo3 TEXT   TEXT on the output after the answer      -echo4 TEXT   the same on the error
//   -status N     the answer's status ("${status}" in -echo4) is N, with an error line
//   -pid          "pid N"                                    -bytes N     N bytes of 'x' and a line end
//   -hang         never answers                             -stay_open False   ends the program
//   anything else: "arg TEXT"
// A line that starts with "#[CSTR]" holds an argument with "\\", "\n" and "\r" escaped; other
// lines that start with "#" and empty lines are skipped; leading blanks are dropped.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

namespace {

std::string c_string(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

void answer(const std::vector<std::string>& args, const std::string& number) {
    std::string echo3, echo4, out, err;
    int status = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool has_value = i + 1 < args.size();
        if (a == "-echo3" && has_value) echo3 = args[++i];
        else if (a == "-echo4" && has_value) echo4 = args[++i];
        else if (a == "-status" && has_value) {
            status = std::atoi(args[++i].c_str());
            err += "error: status " + std::to_string(status) + "\n";
        } else if (a == "-pid") out += "pid " + std::to_string(GetCurrentProcessId()) + "\n";
        else if (a == "-bytes" && has_value) out += std::string(std::strtoul(args[++i].c_str(), nullptr, 10), 'x') + "\n";
        else if (a == "-hang") Sleep(INFINITE);
        else out += "arg " + a + "\n";
    }
    for (size_t at; (at = echo4.find("${status}")) != std::string::npos;) echo4.replace(at, 9, std::to_string(status));
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    std::fputs((echo3 + "\n").c_str(), stdout);
    std::fputs((echo4 + "\n").c_str(), stderr);
    std::fputs(("{ready" + number + "}\n").c_str(), stdout);
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace

int wmain() {
    _setmode(_fileno(stdin), _O_BINARY);
    std::vector<std::string> args;
    std::string line;
    bool stay_open_seen = false;
    for (int c; (c = std::getchar()) != EOF || !line.empty();) {
        if (c != EOF && c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        std::string arg = start == std::string::npos ? "" : line.substr(start);
        line.clear();
        if (arg.rfind("#[CSTR]", 0) == 0) arg = c_string(arg.substr(7));
        else if (arg.empty() || arg[0] == '#') {
            if (c == EOF) break;
            continue;
        }
        if (stay_open_seen) {
            if (arg == "False") return 0;
            stay_open_seen = false;
        }
        if (arg == "-stay_open") stay_open_seen = true;
        else if (arg.rfind("-execute", 0) == 0) {
            answer(args, arg.substr(8));
            args.clear();
        } else {
            args.push_back(arg);
        }
        if (c == EOF) break;
    }
    return 0;
}
