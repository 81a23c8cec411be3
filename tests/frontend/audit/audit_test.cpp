// The auditor in process: its records, what a found file really is, the set-missing rule and
// the problem lines' layout.
#include "frontend/audit.h"

#include "emu/drivenum.h"
#include "emu/emuopts.h"

#include "lib/util/chd.h"

#include "auditrig.h"

#include <sstream>

using namespace zelk::test;

namespace
{

using rs = media_auditor::audit_record::record_status;
using rd = media_auditor::audit_record::record_detail;

class MediaAuditor : public AuditTest
{
protected:
    // Builds a new enumerator and auditor for each call, so one test can change the files and
    // audit again. The next() call has to come before the audit, as it moves the enumerator onto
    // the system asked for. It is checked with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    media_auditor::summary audit(char const *system)
    {
        m_options.set_value("rompath", roms(), OPTION_PRIORITY_CMDLINE);
        m_drivlist = std::make_unique<driver_enumerator>(m_options, system);
        EXPECT_TRUE(m_drivlist->next());
        m_auditor = std::make_unique<media_auditor>(*m_drivlist);
        return m_auditor->audit_media("R");
    }

    // The reference points into the current auditor's records and is void after the next audit().
    // An unknown name throws, which fails the test at once instead of giving back a wrong record.
    media_auditor::audit_record const &record(std::string const &name) const
    {
        for (auto const &rec : m_auditor->records())
            if (rec.name() == name)
                return rec;
        throw std::invalid_argument("no record " + name);
    }

    // Puts dev.bin, which belongs to the device arom, in the parent's own folder. The clones'
    // audits find it there as well.
    void write_parent()
    {
        write_set("aparent", {{"a.bin", file_bytes("a.bin")},
                              {"b.bin", file_bytes("b.bin")},
                              {"opt.bin", file_bytes("opt.bin")},
                              {"dev.bin", file_bytes("dev.bin")}});
    }

    // Members are destroyed in reverse order, so the auditor goes before the enumerator it was
    // built on, and that before the options.
    emu_options m_options;
    std::unique_ptr<driver_enumerator> m_drivlist;
    std::unique_ptr<media_auditor> m_auditor;
};

TEST_F(MediaAuditor, RecordsOfAGoodSet)
{
    write_parent();
    EXPECT_EQ(audit("aparent"), media_auditor::SUMMARY_GOOD);
    std::vector<std::string> names;
    for (auto const &rec : m_auditor->records())
        names.push_back(rec.name());
    EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "b.bin", "opt.bin", "dev.bin"}));

    media_auditor::audit_record const &a = record("a.bin");
    EXPECT_EQ(a.type(), media_auditor::ROM);
    EXPECT_EQ(a.status(), rs::RS_GOOD);
    EXPECT_EQ(a.substatus(), rd::RD_GOOD);
    EXPECT_EQ(a.expected_length(), 1024u);
    EXPECT_EQ(a.actual_length(), 1024u);
    // validation "R": the CRC-32 alone is computed
    EXPECT_EQ(a.actual_hashes().hash_types(), "R");
    EXPECT_EQ(a.shared_device(), nullptr);
    EXPECT_STREQ(record("dev.bin").shared_device()->shortname(), "arom");
    EXPECT_EQ(m_auditor->summarize("aparent"), media_auditor::SUMMARY_GOOD);
}

// A clone's own file that holds the parent's content is bad and not counted as found: with only
// shared files left, the set is missing. With its own file right, the records are kept.
TEST_F(MediaAuditor, ContentThatIsAnotherRom)
{
    write_parent();
    // Both files are 256 bytes long, so the length cannot give the swap away; only the checksum
    // does.
    write_set("aclone", {{"c.bin", file_bytes("b.bin")}});
    EXPECT_EQ(audit("aclone"), media_auditor::SUMMARY_SET_MISSING);
    EXPECT_TRUE(m_auditor->records().empty());

    write_set("aclone", {{"c.bin", file_bytes("c.bin")}});
    EXPECT_EQ(audit("aclone"), media_auditor::SUMMARY_GOOD);
    EXPECT_STREQ(record("b.bin").shared_device()->shortname(), "aparent");
    EXPECT_EQ(record("c.bin").shared_device(), nullptr);

    // the clone of the clone shares c.bin with the closest parent, which holds it
    write_set("aclone2", {{"c2.bin", file_bytes("c2.bin")}});
    EXPECT_EQ(audit("aclone2"), media_auditor::SUMMARY_BAD); // its disk is missing
    EXPECT_STREQ(record("c.bin").shared_device()->shortname(), "aclone");
    EXPECT_EQ(record("c.bin").substatus(), rd::RD_GOOD);
    EXPECT_EQ(record("adisk").type(), media_auditor::DISK);
    EXPECT_EQ(record("adisk").substatus(), rd::RD_MISSING);
}

TEST_F(MediaAuditor, ProblemLines)
{
    write_set("adump", {{"bd.bin", file_bytes("bd.bin")}});
    EXPECT_EQ(audit("adump"), media_auditor::SUMMARY_BEST_DUMP);
    std::ostringstream lines;
    // The name is padded to 12 columns before the colon, so abc gets nine spaces. It is a label
    // only and need not be the name of the system audited. The missing nd.bin does not make the
    // set bad, as no good dump of it is known.
    EXPECT_EQ(m_auditor->summarize("abc", &lines), media_auditor::SUMMARY_BEST_DUMP);
    EXPECT_EQ(lines.str(), "abc         : nd.bin (32 bytes) - NOT FOUND - NO GOOD DUMP KNOWN\n"
                           "abc         : bd.bin (32 bytes) - NEEDS REDUMP\n");
    std::ostringstream unnamed;
    m_auditor->summarize(nullptr, &unnamed);
    EXPECT_TRUE(unnamed.str().starts_with("nd.bin (32 bytes) - ")) << unnamed.str();
    // At 17 characters the name is over the 12 columns; it is printed whole, with no padding.
    std::ostringstream longer;
    m_auditor->summarize("a_name_of_fifteen", &longer);
    EXPECT_TRUE(longer.str().starts_with("a_name_of_fifteen: nd.bin")) << longer.str();
}

// A disk is known by the SHA-1 in its CHD header; a header without one is a wrong hash.
TEST_F(MediaAuditor, DiskBySha1)
{
    write_parent();
    write_set("aclone", {{"c.bin", file_bytes("c.bin")}});
    write_set("aclone2", {{"c2.bin", file_bytes("c2.bin")}});
    {
        // The device's ROM has to be there too: without it the set would stay bad whatever the
        // disk's header said, and the last audit could not come out good.
        std::vector<std::uint8_t> const bytes = rom_file_bytes("dev2.bin", 0x40);
        write_file(roms() + "/aclone2/dev2.bin", std::string(bytes.begin(), bytes.end()));
    }
    std::string const disk = roms() + "/aclone2/adisk.chd";
    {
        // The block ends the life of chd, which closes the file before read_file takes its bytes.
        // Four zero codecs mean no compression, and create returns an error condition, so false is
        // success.
        chd_file chd;
        chd_file::chd_codec_type const none[4] = {0, 0, 0, 0};
        ASSERT_FALSE(chd.create(disk, 0x1000, 0x1000, 0x200, none));
    }
    std::string image = read_file(disk);
    EXPECT_EQ(audit("aclone2"), media_auditor::SUMMARY_BAD);
    EXPECT_EQ(record("adisk").substatus(), rd::RD_WRONG_HASH);
    EXPECT_EQ(record("adisk").actual_hashes().hash_types(), "");
    std::ostringstream lines;
    m_auditor->summarize("aclone2", &lines);
    EXPECT_EQ(lines.str(), "aclone2     : adisk - INCORRECT CHECKSUM:\n"
                           "EXPECTED: SHA1(0123456789abcdef0123456789abcdef01234567)\n"
                           "   FOUND: \n");

    static std::uint8_t const sha1[20] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23,
                                          0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67};
    // Offset 84 is where the header keeps the disk's SHA-1. Twenty bytes replace twenty, so
    // nothing behind them moves. The disk's data stays as it was, yet the audit turns good, which
    // shows that the header's value is taken and the data is not hashed.
    image.replace(84, 20, reinterpret_cast<char const *>(sha1), 20);
    write_file(disk, image);
    EXPECT_EQ(audit("aclone2"), media_auditor::SUMMARY_GOOD);
    EXPECT_EQ(record("adisk").status(), rs::RS_GOOD);
    EXPECT_EQ(record("adisk").actual_length(), 0u);
}

// A system without ROMs has nothing to check and keeps no records.
TEST_F(MediaAuditor, NothingToCheck)
{
    std::filesystem::create_directories(roms());
    EXPECT_EQ(audit("anoroms"), media_auditor::SUMMARY_NOTHING_TO_CHECK);
    EXPECT_TRUE(m_auditor->records().empty());
}

} // namespace
