// The media auditor: checks, without starting anything, the ROM images, CHD disks and samples a
// system, a device or a software item needs. Each medium is looked up where loading would look,
// its bytes are read and hashed (an archive's stored CRC-32 only finds a member, it never stands
// for the content), and it becomes one record; the records reduce to one summary. Every audit
// empties the record list first; the list is a std::list, so records never move while it grows.
#ifndef ZELK_FRONTEND_AUDIT_H
#define ZELK_FRONTEND_AUDIT_H

#include "emu/device.h"
#include "lib/util/hash.h"
#include "emu/romentry.h"

#include <cstdint>
#include <list>
#include <ostream>
#include <string>
#include <vector>

class driver_enumerator;
class software_info;
class software_list_device;

class media_auditor
{
public:
    enum media_type
    {
        ROM = 0,
        DISK,
        SAMPLE
    };

    // Ordered best to worst: a set's summary is the largest of its records' values.
    enum summary
    {
        SUMMARY_GOOD = 0,
        SUMMARY_NOTHING_TO_CHECK,
        SUMMARY_BEST_DUMP,
        SUMMARY_BAD,
        SUMMARY_SET_MISSING // decided by the audits, never by summarize
    };

    class audit_record
    {
    public:
        enum class record_status : int
        {
            RS_GOOD = 0,
            RS_FOUND_BAD,
            RS_MISSING,
            RS_UNDECIDED = 100
        };
        enum class record_detail : int
        {
            RD_GOOD = 0,
            RD_GOOD_BAD_DUMP,
            RD_FOUND_NO_DUMP,
            RD_WRONG_HASH,
            RD_WRONG_LENGTH,
            RD_MISSING,
            RD_MISSING_NO_DUMP,
            RD_MISSING_OPTIONAL,
            RD_UNDECIDED = 100
        };

        // From a definition entry: its name, rom_file_size and parsed hashes.
        audit_record(rom_entry const &media, media_type type);
        // From a name alone: no length, no hashes.
        audit_record(std::string const &name, media_type type);

        media_type type() const noexcept { return m_type; }
        record_status status() const noexcept { return m_status; }
        record_detail substatus() const noexcept { return m_substatus; }
        std::string const &name() const noexcept { return m_name; }
        std::uint64_t expected_length() const noexcept { return m_explength; }
        std::uint64_t actual_length() const noexcept { return m_length; }
        util::hash_collection const &expected_hashes() const noexcept { return m_exphashes; }
        util::hash_collection const &actual_hashes() const noexcept { return m_hashes; }
        // The type this medium is shared with (a sub-device's own, or the most distant parent
        // system's holding the same file), or null.
        emu::detail::device_type_impl_base const *shared_device() const noexcept { return m_shared_device; }

        void set_status(record_status status, record_detail substatus) noexcept
        {
            m_status = status;
            m_substatus = substatus;
        }
        void set_actual(util::hash_collection const &hashes, std::uint64_t length = 0)
        {
            m_hashes = hashes;
            m_length = length;
        }
        void set_shared_device(emu::detail::device_type_impl_base const *shared) noexcept { m_shared_device = shared; }

    private:
        media_type m_type;
        record_status m_status = record_status::RS_UNDECIDED;
        record_detail m_substatus = record_detail::RD_UNDECIDED;
        std::string m_name;
        std::uint64_t m_explength = 0;
        std::uint64_t m_length = 0;
        util::hash_collection m_exphashes;
        util::hash_collection m_hashes;
        emu::detail::device_type_impl_base const *m_shared_device = nullptr;
    };
    using record_list = std::list<audit_record>;

    explicit media_auditor(driver_enumerator const &enumerator);

    // The enumerator's current system and all its devices.
    summary audit_media(char const *validation);
    // One device, built by the caller in a configuration of its own.
    summary audit_device(device_t &device, char const *validation);
    // Every part of one software item.
    summary audit_software(software_list_device &swlist, software_info const &swinfo, char const *validation);
    // The enumerator's current system's samples.
    summary audit_samples();

    // The records reduced to a summary; with an output, one line (or three) per problem record,
    // prefixed by the name when there is one.
    summary summarize(char const *name, std::ostream *output = nullptr) const;

    record_list const &records() const noexcept { return m_record_list; }

private:
    using searchpath_vector = std::vector<std::string>;

    audit_record &audit_one_rom(searchpath_vector const &searchpath, rom_entry const *rom);
    audit_record &audit_one_disk(rom_entry const *rom, device_t const &device);
    audit_record &audit_one_disk(rom_entry const *rom, software_list_device &swlist, software_info const &swinfo);
    template <typename Open> audit_record &audit_disk_with(rom_entry const *rom, Open &&open);
    void compute_status(audit_record &record, rom_entry const *rom, bool found);
    // audit_device and audit_software: every file of the regions, counted.
    template <typename Disk>
    void audit_regions(rom_entry const *first_region, searchpath_vector const &searchpath, Disk &&disk,
                       unsigned &required, unsigned &found);

    record_list m_record_list;
    driver_enumerator const &m_enumerator;
    std::string m_validation;
};

#endif
