// The verification verbs: one block of lines per audited set, then a total. Failures are
// fatal errors carrying the exit code; what was printed stays printed.
#include "clifront.h"

#include "audit.h"
#include "devicetypes.h"

#include "emu/drivenum.h"
#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/mconfig.h"
#include "emu/softlist.h"
#include "emu/softlist_dev.h"

#include "lib/util/corestr.h"
#include "lib/util/unzip.h"
#include "lib/util/vecstream.h"

#include "lib/osdcore/osdoutput.h"

#include <unordered_set>

namespace
{

// The name of the system the parent field designates, or null.
char const *parent_name(game_driver const &system)
{
    // find gives a negative index when the parent field names no listed system. The null returned
    // then makes print_summary leave out the bracketed parent.
    int const index = driver_list::find(system.parent);
    return index >= 0 ? driver_list::driver(index).name : nullptr;
}

// The last line of the software verbs; a bad item fails the run.
void software_total(unsigned correct, unsigned incorrect, unsigned nrlists)
{
    // With 10 correct and 2 incorrect items in 3 lists the error reads 12 romsets found in 3
    // software lists, 10 were OK. Below, incorrect is 0, so correct serves as both the total and
    // the good count.
    if (incorrect)
        throw emu_fatalerror(EMU_ERR_MISSING_FILES, "%u romsets found in %u software lists, %u were OK.\n",
                             correct + incorrect, nrlists, correct);
    osd_printf_info("%u romsets found in %u software lists, %u romsets were OK.\n", correct, nrlists, correct);
}

} // namespace

// Counts a set in at most one of the three counters and prints the auditor's detail followed by a
// verdict line. A missing set raises notfound without any output. A set with nothing to check is
// dropped, or counted as correct when record_none_needed is true. The caller owns the buffer,
// which is reused from set to set.
void cli_frontend::print_summary(media_auditor const &auditor, media_auditor::summary summary, bool record_none_needed,
                                 char const *type, char const *name, char const *parent, unsigned &correct,
                                 unsigned &incorrect, unsigned &notfound, util::ovectorstream &buffer)
{
    if (summary == media_auditor::SUMMARY_SET_MISSING)
    {
        ++notfound;
        return;
    }
    if (summary == media_auditor::SUMMARY_NOTHING_TO_CHECK && !record_none_needed)
        return;

    // clear() resets the stream's state, not its text, so the write position is moved back to the
    // start. The terminator put after the new text ends the %s output there, whatever a longer
    // earlier summary left behind it.
    buffer.clear();
    buffer.seekp(0);
    auditor.summarize(name, &buffer);
    buffer.put('\0');
    osd_printf_info("%s", buffer.vec().data());

    osd_printf_info("%sset %s ", type, name);
    if (parent)
        osd_printf_info("[%s] ", parent);

    switch (summary)
    {
    case media_auditor::SUMMARY_GOOD:
        osd_printf_info("is good\n");
        ++correct;
        break;
    case media_auditor::SUMMARY_NOTHING_TO_CHECK:
    case media_auditor::SUMMARY_BEST_DUMP:
        osd_printf_info("is best available\n");
        ++correct;
        break;
    case media_auditor::SUMMARY_BAD:
        osd_printf_info("is bad\n");
        ++incorrect;
        break;
    default:
        osd_printf_error("has unknown status (%u)\n", unsigned(summary));
        break;
    }
}

// Systems go through audit_media and device types through audit_device, and both callbacks add to
// the same counters and buffer. An argument that matched nothing ends the run inside
// select_by_pattern_list, before the totals.
void cli_frontend::verifyroms(std::vector<std::string> const &args)
{
    unsigned correct = 0, incorrect = 0, notfound = 0;
    util::ovectorstream summary_string;

    driver_enumerator drivlist(m_options);
    media_auditor auditor(drivlist);
    device_type_config types(m_options);
    {
        // The archive cache is emptied once, also when an argument matched nothing.
        struct cache_clearer
        {
            ~cache_clearer() { util::archive_file::cache_clear(); }
        } const clear;
        select_by_pattern_list(
            drivlist, args,
            [&](driver_enumerator &)
            {
                media_auditor::summary const summary = auditor.audit_media("R");
                // Passing true makes a system without files count as correct, whereas the device
                // call below passes false and such a device leaves all counters as they were.
                print_summary(auditor, summary, true, "rom", drivlist.driver().name, parent_name(drivlist.driver()),
                              correct, incorrect, notfound, summary_string);
            },
            [&](device_type type)
            {
                types.visit(type,
                            [&](device_t &device)
                            {
                                media_auditor::summary const summary = auditor.audit_device(device, "R");
                                print_summary(auditor, summary, false, "rom", device.shortname(), nullptr, correct,
                                              incorrect, notfound, summary_string);
                            });
            });
    }

    // One argument got here only by matching something.
    if (args.size() == 1 && correct == 0 && incorrect == 0)
    {
        if (notfound)
            throw emu_fatalerror(EMU_ERR_MISSING_FILES, "romset \"%s\" not found!\n", args[0]);
        // One device type with nothing to check ends here, with all three counters at 0.
        throw emu_fatalerror(EMU_ERR_MISSING_FILES, "romset \"%s\" has no roms!\n", args[0]);
    }

    // Nothing here but missing sets is a failure too.
    if (incorrect != 0 || (correct == 0 && notfound != 0))
        throw emu_fatalerror(EMU_ERR_MISSING_FILES, "%u romsets found, %u were OK.\n", correct + incorrect, correct);

    // With 3 good and 2 missing sets this prints 3 found, 3 were OK: missing sets on their own
    // fail the run only when correct is 0.
    osd_printf_info("%u romsets found, %u were OK.\n", correct, correct);
}

// The enumerator applies the pattern itself, so device types take no part. matched tells an
// unknown name from systems that need no samples, which print_summary leaves uncounted.
void cli_frontend::verifysamples(std::vector<std::string> const &args)
{
    char const *const gamename = args.empty() ? "*" : args[0].c_str();

    unsigned correct = 0, incorrect = 0, notfound = 0, matched = 0;
    util::ovectorstream summary_string;

    driver_enumerator drivlist(m_options, gamename);
    media_auditor auditor(drivlist);
    while (drivlist.next())
    {
        ++matched;
        media_auditor::summary const summary = auditor.audit_samples();
        print_summary(auditor, summary, false, "sample", drivlist.driver().name, parent_name(drivlist.driver()),
                      correct, incorrect, notfound, summary_string);
    }

    // Emptied before the checks below, since each of them may throw.
    util::archive_file::cache_clear();

    if (!matched)
        throw emu_fatalerror(EMU_ERR_NO_SUCH_SYSTEM, "No matching systems found for '%s'", gamename);
    if (correct == 0 && incorrect == 0)
    {
        if (notfound)
            throw emu_fatalerror(EMU_ERR_MISSING_FILES, "sampleset \"%s\" not found!\n", gamename);
        throw emu_fatalerror(EMU_ERR_MISSING_FILES, "sampleset \"%s\" not required!\n", gamename);
    }
    if (incorrect)
        throw emu_fatalerror(EMU_ERR_MISSING_FILES, "%u samplesets found, %u were OK.\n", correct + incorrect, correct);
    osd_printf_info("%u samplesets found, %u were OK.\n", correct, correct);
}

// Audits every item of the lists the filter takes, each list once however many systems own it.
void cli_frontend::verify_software_lists(driver_enumerator &drivlist, char const *pattern, bool originals_only,
                                         unsigned &correct, unsigned &incorrect, unsigned &nrlists)
{
    // Missing items are counted here but not handed back, so to both callers a list of nothing but
    // missing items looks the same as one where no item needed files.
    unsigned notfound = 0;
    std::unordered_set<std::string> handled;
    util::ovectorstream summary_string;
    media_auditor auditor(drivlist);

    while (drivlist.next())
    {
        for (software_list_device &swlistdev :
             device_type_enumerator<software_list_device>(drivlist.config()->root_device()))
        {
            if (originals_only && swlistdev.list_status() != softlist_status::ORIGINAL)
                continue;
            if (pattern && core_strwildcmp(pattern, swlistdev.list_name()))
                continue;
            // The name is entered after both filters. A list that is not original in one system
            // may be original in a later one, and must then still be audited there.
            if (!handled.insert(swlistdev.list_name()).second)
                continue;
            std::list<software_info> const &items = swlistdev.get_info();
            if (items.empty())
                continue;
            // Lists without items do not reach this count, so verifysoftlist reports a matching
            // but empty list as no match.
            ++nrlists;
            for (software_info const &swinfo : items)
            {
                media_auditor::summary const summary = auditor.audit_software(swlistdev, swinfo, "R");
                std::string const name = util::string_format("%s:%s", swlistdev.list_name(), swinfo.short_name());
                print_summary(auditor, summary, false, "rom", name.c_str(), nullptr, correct, incorrect, notfound,
                              summary_string);
            }
        }
    }

    util::archive_file::cache_clear();
}

void cli_frontend::verifysoftware(std::vector<std::string> const &args)
{
    char const *const gamename = args.empty() ? "*" : args[0].c_str();

    driver_enumerator drivlist(m_options, gamename);
    if (drivlist.count() == 0)
        throw emu_fatalerror(EMU_ERR_NO_SUCH_SYSTEM, "No matching systems found for '%s'", gamename);

    unsigned correct = 0, incorrect = 0, nrlists = 0;
    // A null pattern takes every list name, while the status filter keeps the lists marked as
    // original.
    verify_software_lists(drivlist, nullptr, true, correct, incorrect, nrlists);

    if (correct == 0 && incorrect == 0)
        throw emu_fatalerror(EMU_ERR_MISSING_FILES, "romset \"%s\" has no software entries defined!\n", gamename);
    software_total(correct, incorrect, nrlists);
}

void cli_frontend::verifysoftlist(std::vector<std::string> const &args)
{
    char const *const listname = args.empty() ? "*" : args[0].c_str();

    // All systems are enumerated, because lists are found through the devices of a system's
    // configuration.
    driver_enumerator drivlist(m_options);
    unsigned correct = 0, incorrect = 0, nrlists = 0;
    verify_software_lists(drivlist, listname, false, correct, incorrect, nrlists);

    // Tested first, since without a list both counters are 0 too and the next error would name the
    // wrong cause.
    if (nrlists == 0)
        throw emu_fatalerror(EMU_ERR_NO_SUCH_SYSTEM, "No matching software lists found for '%s'", listname);
    if (correct == 0 && incorrect == 0)
        throw emu_fatalerror(EMU_ERR_MISSING_FILES, "no romsets found for software list \"%s\"!\n", listname);
    software_total(correct, incorrect, nrlists);
}
