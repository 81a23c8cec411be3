// The command-line front end: every run of the program passes through it. It fills the hash
// path from a trial pass, parses the command line and the system's INI files, and then runs one
// command (a built-in one, an information verb of s_info_commands, or one of the host's), or
// loads the translation, settles the plug-ins and hands over to the machine manager. Every
// failure is an exception that execute prints and turns into the process's exit code.
#ifndef ZELK_FRONTEND_CLIFRONT_H
#define ZELK_FRONTEND_CLIFRONT_H

#include "audit.h"

#include "lib/util/vecstream.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class driver_enumerator;
class software_list_device;
class emu_options;
class osd_interface;
class zelk_machine_manager;

class cli_frontend
{
public:
    // Adds the front end's commands to the option set, keeping entries already there.
    cli_frontend(emu_options &options, osd_interface &osd);

    // The name of a command's option read in more than one file.
    static constexpr char const *OPTION_DTD = "dtd";

    // The whole run; the result is the process's exit code.
    int execute(std::vector<std::string> &args);

    // The information verbs.
    void listxml(std::vector<std::string> const &args);
    void listfull(std::vector<std::string> const &args);
    void listsource(std::vector<std::string> const &args);
    void listclones(std::vector<std::string> const &args);
    void listbrothers(std::vector<std::string> const &args);
    void listcrc(std::vector<std::string> const &args);
    void listroms(std::vector<std::string> const &args);
    void listsamples(std::vector<std::string> const &args);
    void listdevices(std::vector<std::string> const &args);
    void listslots(std::vector<std::string> const &args);
    void listmedia(std::vector<std::string> const &args);
    void listsoftware(std::vector<std::string> const &args);
    void verifysoftware(std::vector<std::string> const &args);
    void verifyroms(std::vector<std::string> const &args);
    void verifysamples(std::vector<std::string> const &args);
    void romident(std::vector<std::string> const &args);
    void getsoftlist(std::vector<std::string> const &args);
    void verifysoftlist(std::vector<std::string> const &args);
    void version(std::vector<std::string> const &args);

    // The software-list document's inline definition, and one list as its element.
    static char const s_softlist_xml_dtd[];
    static void output_single_softlist(std::ostream &out, software_list_device &swlist);

    struct info_command
    {
        char const *name;
        int min_args;
        int max_args; // -1: no limit
        void (cli_frontend::*function)(std::vector<std::string> const &args);
        char const *usage;
    };
    // The verb of that exact name, or null.
    static info_command const *find_command(std::string const &name);

private:
    void start_execution(zelk_machine_manager *manager, std::vector<std::string> const &args);
    void execute_commands(std::string_view exename);
    void display_help(std::string_view exename);
    void display_suggestions(std::string const &name);
    void create_config();

    // One audit's report lines and verdict, counted.
    void print_summary(media_auditor const &auditor, media_auditor::summary summary, bool record_none_needed,
                       char const *type, char const *name, char const *parent, unsigned &correct, unsigned &incorrect,
                       unsigned &notfound, util::ovectorstream &buffer);
    void verify_software_lists(driver_enumerator &drivlist, char const *pattern, bool originals_only, unsigned &correct,
                               unsigned &incorrect, unsigned &nrlists);

    emu_options &m_options;
    osd_interface &m_osd;
    int m_result = 0;
};

#endif
