// The running machine's save-state scheduling: state file names, the requests of the user
// interface, the debugger, scripts and network clients, and the operation itself.
#include "machine.h"

#include "diimage.h"
#include "emuopts.h"
#include "fileio.h"
#include "gamedrv.h"
#include "save.h"
#include "schedule.h"

#include "lib/osdcore/osdfile.h"

#include <cerrno>

namespace
{

// Written into every composed file name and used by expand_statename as the replacement for '/'.
// While the two are the same character, that replacement changes nothing.
constexpr char PATH_SEPARATOR = '/';

// Replaces every occurrence from left to right. The search resumes behind the inserted text, so a
// replacement that contains the pattern, such as "a" by "aa", is not expanded again and the loop
// ends.
void replace_all(std::string &text, std::string_view from, std::string_view to)
{
    // An empty pattern is found at every position, so the loop below would never finish.
    if (from.empty())
        return;
    for (std::string::size_type pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// A mounted base name is a folder name in the state's path; these would leave the folder.
bool usable_as_folder(char const *basename) noexcept
{
    // A string_view must not be built from a null pointer, so null is ruled out first.
    if (!basename)
        return false;
    std::string_view const name(basename);
    return !name.empty() && name != "." && name != "..";
}

} // anonymous namespace

// Turns the state name option into a path without extension. With system "nes" and the image
// "zelda" in "cart", "%g/%d_cart" has "%d_" at 3 and the device name "cart". Replacing the name
// gives "%g/%d_zelda", erasing three characters at 3 gives "%g/zelda", and the last step gives
// "nes/zelda". Whatever cannot be resolved falls back to "%g", the plain system name.
std::string running_machine::expand_statename(char const *statename_opt, std::string_view system_name,
                                              image_basename_list const &images)
{
    // Null and empty both select the default, one folder per system.
    std::string statename_str = (statename_opt && *statename_opt) ? std::string(statename_opt) : std::string("%g");

    // Any extension is dropped.
    if (std::string::size_type const dot = statename_str.find_last_of('.'); dot != std::string::npos)
        statename_str.resize(dot);

    std::string::size_type const pos = statename_str.find("%d_");
    if (pos != std::string::npos)
    {
        // Only one device reference is supported; a second one discards the whole template, not
        // just the extra part.
        if (statename_str.find("%d_", pos + 3) != std::string::npos)
        {
            statename_str = "%g";
        }
        else
        {
            static constexpr std::string_view name_chars = "abcdefghijklmnopqrstuvwxyz1234567890";
            // The device name ends at the first character that is not a lower-case letter or
            // digit. In "%d_cart/x" the scan from 3 stops at 7, which gives a length of 7 - 0 - 3
            // = 4. When nothing stops it, npos as the length takes the rest of the string.
            std::string::size_type const end = statename_str.find_first_not_of(name_chars, pos + 3);
            std::string const devname = statename_str.substr(pos + 3, end == std::string::npos ? end : end - pos - 3);

            bool matched = false;
            for (auto const &[brief, basename] : images)
            {
                // A device without a usable image counts as not matching, so the name ends up as
                // "%g" if no other entry fits.
                if (brief != devname || !usable_as_folder(basename))
                    continue;
                replace_all(statename_str, devname, basename);
                statename_str.erase(pos, 3);
                matched = true;
                break;
            }
            if (!matched)
                statename_str = "%g";
        }
    }

    replace_all(statename_str, "/", std::string_view(&PATH_SEPARATOR, 1));
    // Done last so that the "%g" set by the fallbacks above is expanded too.
    replace_all(statename_str, "%g", system_name);
    return statename_str;
}

// Pairs each image device's brief instance name with its base name, in the order of the device
// walk. Entries whose base name is unusable stay in the list; expand_statename skips them.
running_machine::image_basename_list running_machine::image_basenames() const
{
    image_basename_list images;
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(root_device()))
        images.emplace_back(image.brief_instance_name(), image.basename_noext());
    return images;
}

std::string running_machine::get_statename(char const *statename_opt) const
{
    // Without a system, "%g" expands to nothing.
    return expand_statename(statename_opt, m_system ? m_system->name : "", image_basenames());
}

// An absolute path is returned as it is, without ".sta", and the search path is set to null. Other
// names go below the state directory: the name "1" with the state name "nes/zelda" becomes
// "nes/zelda/1.sta". The searchpath argument may be null if the caller needs only the name.
std::string running_machine::compose_saveload_filename(std::string &&filename, char const **searchpath)
{
    if (osd_is_absolute_path(filename))
    {
        if (searchpath)
            *searchpath = nullptr;
        return std::move(filename);
    }
    if (searchpath)
        *searchpath = m_options.value(emu_options::OPTION_STATE_DIRECTORY);
    return util::string_format("%s%c%s.sta", get_statename(m_options.value(emu_options::OPTION_STATENAME)),
                               PATH_SEPARATOR, filename);
}

void running_machine::set_saveload_filename(std::string &&filename)
{
    m_saveload_pending_file = compose_saveload_filename(std::move(filename), &m_saveload_searchpath);
}

// Records a request for handle_saveload to carry out. There is a single slot for it, so a new
// request replaces one still waiting and restarts its waiting time.
void running_machine::schedule_saveload(saveload_schedule kind, std::string &&filename, bool resume_now)
{
    set_saveload_filename(std::move(filename));
    m_saveload_schedule = kind;
    m_saveload_schedule_time = m_scheduler->time();
    // Anonymous timers can only expire while the machine runs.
    if (resume_now)
        resume();
}

void running_machine::schedule_save(std::string &&filename)
{
    schedule_saveload(saveload_schedule::SAVE, std::move(filename), true);
}

void running_machine::schedule_load(std::string &&filename)
{
    schedule_saveload(saveload_schedule::LOAD, std::move(filename), true);
}

// Tries the operation at once and does not resume a paused machine. If anonymous timers are
// pending, the request stays recorded and a later handle_saveload call tries it again.
void running_machine::immediate_save(std::string_view filename)
{
    schedule_saveload(saveload_schedule::SAVE, std::string(filename), false);
    handle_saveload();
}

void running_machine::immediate_load(std::string_view filename)
{
    schedule_saveload(saveload_schedule::LOAD, std::string(filename), false);
    handle_saveload();
}

namespace
{

bool is_slot_name(std::string_view slot) noexcept
{
    return !slot.empty() && slot.find('/') == std::string_view::npos && slot.find("..") == std::string_view::npos;
}

} // anonymous namespace

// True means that the request was queued, not that a state was written; the outcome shows up only
// in handle_saveload's messages. A refused name returns before schedule_save, so a request already
// waiting is left alone.
bool running_machine::schedule_remote_save(std::string_view slot)
{
    if (!is_slot_name(slot))
    {
        strlog(util::string_format("Refused %s of state '%s' from a network client: not a slot name\n", "save", slot)
                   .c_str());
        return false;
    }
    schedule_save(std::string(slot));
    return true;
}

bool running_machine::schedule_remote_load(std::string_view slot)
{
    if (!is_slot_name(slot))
    {
        strlog(util::string_format("Refused %s of state '%s' from a network client: not a slot name\n", "load", slot)
                   .c_str());
        return false;
    }
    schedule_load(std::string(slot));
    return true;
}

// Carries out the recorded request, if there is one. It may be called repeatedly: while anonymous
// timers block the operation it returns early and keeps the request, and each other path ends by
// clearing it.
void running_machine::handle_saveload()
{
    if (!m_saveload_pending_file.empty())
    {
        bool const loading = m_saveload_schedule == saveload_schedule::LOAD;
        char const *const opname = loading ? "load" : "save";
        char const *const opdone = loading ? "loaded" : "saved";

        // The wait is measured in scheduler time from the moment of the request. Up to and
        // including one second, the early return leaves everything for the next call; after that
        // the user is told and the request is dropped.
        if (!m_scheduler->can_save())
        {
            // Anonymous timers usually expire within a frame; waiting longer means they will not.
            if (m_scheduler->time() - m_saveload_schedule_time > attotime::from_seconds(1))
                popmessage("Unable to %s due to pending anonymous timers. See error.log for details.", opname);
            else
                return;
        }
        else
        {
            // Errors in opening the file and errors in the state data are kept apart, because
            // saverr means something only once the file was opened.
            std::error_condition filerr;
            save_error saverr = STATERR_NONE;
            // The search path is null for absolute names, and a std::string must not be built from
            // null.
            std::string const searchpath = m_saveload_searchpath ? m_saveload_searchpath : "";
            if (loading)
            {
                emu_file file(searchpath, OPEN_FLAG_READ);
                filerr = file.open(m_saveload_pending_file);
                if (!filerr)
                    saverr = m_save->read_file(file);
            }
            else
            {
                // Written beside the target and renamed over it, so a failure keeps the old state.
                atomic_output_file file(searchpath);
                filerr = file.open(m_saveload_pending_file);
                if (!filerr)
                {
                    saverr = m_save->write_file(file.file());
                    // The new file replaces the old one only after a complete write. A commit that
                    // fails is reported as a write error, since the state did not reach its final
                    // name.
                    if (saverr == STATERR_NONE && file.commit())
                        saverr = STATERR_WRITE_ERROR;
                }
            }

            if (filerr)
            {
                // A missing file is an ordinary case when loading and gets its own message; for a
                // save, the same error falls under the general one.
                if (loading && filerr == std::errc::no_such_file_or_directory)
                    popmessage("Error: No savestate file to load.");
                else
                    popmessage("Error: Failed to open file for %s operation.", opname);
            }
            else
            {
                switch (saverr)
                {
                case STATERR_NONE:
                    // The flag changes only the message. The operation has already succeeded,
                    // whether or not the system is marked as supporting it.
                    if (m_system && (m_system->flags & machine_flags::SUPPORTS_SAVE))
                        popmessage("State successfully %s.", opdone);
                    else
                        popmessage("State successfully %s.\nWarning: Save states are not officially supported for "
                                   "this machine.",
                                   opdone);
                    break;
                case STATERR_ILLEGAL_REGISTRATIONS:
                    popmessage("Error: Unable to %s state due to illegal registrations. See error.log for details.",
                               opname);
                    break;
                case STATERR_INVALID_HEADER:
                    popmessage("Error: Unable to %s state due to an invalid header. Make sure the save state is "
                               "correct for this machine.",
                               opname);
                    break;
                case STATERR_READ_ERROR:
                    popmessage("Error: Unable to %s state due to a read error (file is likely corrupt).", opname);
                    break;
                case STATERR_WRITE_ERROR:
                    popmessage("Error: Unable to %s state due to a write error. Verify there is enough disk space.",
                               opname);
                    break;
                default:
                    popmessage("Error: Unknown error during state %s.", opdone);
                    break;
                }
            }
        }
    }

    // Success, failure and timeout all arrive here, so a failed request is not tried again. An
    // empty file name is what marks that nothing is pending.
    m_saveload_pending_file.clear();
    m_saveload_searchpath = nullptr;
    m_saveload_schedule = saveload_schedule::NONE;
}
