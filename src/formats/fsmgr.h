// The file-system framework: managers describe file-system types and the floppy layouts they
// can be laid onto, mounted file systems read and write through block devices, and blocks are
// reached through reference-counted handles whose every access is checked against the block.
//
// Managers are program-wide constant objects referred to by pointer. A block device never owns
// its bytes. Out-of-block accesses and block numbers past the device throw std::out_of_range
// with the texts below; nothing is read or written then.
#ifndef ZELK_FORMATS_FSMGR_H
#define ZELK_FORMATS_FSMGR_H

#include "lib/util/coretypes.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class floppy_image_format_t;

namespace fs
{

enum err_t
{
    ERR_OK = 0,
    ERR_UNSUPPORTED = 1,
    ERR_INVALID = 2,
    ERR_NOT_FOUND = 3,
    ERR_NOT_EMPTY = 4,
    ERR_NO_SPACE = 5
};

enum class meta_name
{
    name
};

using meta_value = std::variant<std::string, u64, bool>;
using meta_data = std::map<meta_name, meta_value>;

// What a manager says about one metadata entry of its volumes, files or directories.
struct meta_description
{
    meta_name name;
    meta_value default_value;
    bool read_only;
    std::string tooltip;
};

enum class dir_entry_type
{
    file,
    dir
};

struct dir_entry
{
    std::string name;
    dir_entry_type type;
    meta_data meta;
};

// --- reference counting ---

class refcounted_inner
{
public:
    refcounted_inner() = default;
    refcounted_inner(refcounted_inner const &) = delete;
    refcounted_inner &operator=(refcounted_inner const &) = delete;
    virtual ~refcounted_inner() = default;

    void ref() noexcept { ++m_ref; }
    void ref_weak() noexcept { ++m_weak_ref; }
    // True when the strong count reached 0; the object is deleted when no weak count is left.
    bool unref();
    // True when the object was deleted.
    bool unref_weak();

    u32 strong_count() const noexcept { return m_ref; }
    u32 weak_count() const noexcept { return m_weak_ref; }

    virtual void drop_weak_references() = 0;

private:
    u32 m_ref = 0;
    u32 m_weak_ref = 0;
};

template <typename T> class refcounted_outer
{
public:
    refcounted_outer(bool weak = false) noexcept : m_weak(weak) {}
    refcounted_outer(T *object, bool weak = false) noexcept : m_object(object), m_weak(weak) { take(); }
    refcounted_outer(refcounted_outer const &that) noexcept : m_object(that.m_object), m_weak(that.m_weak) { take(); }
    refcounted_outer(refcounted_outer &&that) noexcept : m_object(that.m_object), m_weak(that.m_weak)
    {
        that.m_object = nullptr;
    }
    ~refcounted_outer() { release(); }

    refcounted_outer &operator=(refcounted_outer const &that)
    {
        if (this != &that)
        {
            T *const object = that.m_object;
            bool const weak = that.m_weak;
            if (object)
                weak ? object->ref_weak() : object->ref();
            release();
            m_object = object;
            m_weak = weak;
        }
        return *this;
    }
    refcounted_outer &operator=(refcounted_outer &&that)
    {
        if (this != &that)
        {
            release();
            m_object = that.m_object;
            m_weak = that.m_weak;
            that.m_object = nullptr;
        }
        return *this;
    }

    T *operator->() const noexcept { return m_object; }
    T *get() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    bool is_weak() const noexcept { return m_weak; }

private:
    void take() noexcept
    {
        if (m_object)
            m_weak ? m_object->ref_weak() : m_object->ref();
    }
    void release()
    {
        if (!m_object)
            return;
        T *const object = m_object;
        m_object = nullptr;
        if (m_weak)
            object->unref_weak();
        else
            object->unref();
    }

    T *m_object = nullptr;
    bool m_weak;
};

// --- block devices ---

class fsblk_t
{
public:
    class iblock_t : public refcounted_inner
    {
    public:
        explicit iblock_t(u32 size) noexcept : m_size(size) {}

        virtual u8 const *rodata() = 0;
        virtual u8 *data() = 0;

        u32 size() const noexcept { return m_size; }
        // The bytes from offset, after checking that offset + size stays inside the block.
        u8 *offset(char const *function, u32 off, u32 size);
        u8 const *rooffset(char const *function, u32 off, u32 size);

    protected:
        u32 m_size;
    };

    class block_t : public refcounted_outer<iblock_t>
    {
    public:
        block_t(bool weak = true) noexcept : refcounted_outer<iblock_t>(weak) {}
        block_t(iblock_t *block, bool weak = true) noexcept : refcounted_outer<iblock_t>(block, weak) {}

        void copy(u32 offset, u8 const *src, u32 size);
        void fill(u32 offset, u8 data, u32 size);
        void fill(u8 data);
        void wstr(u32 offset, std::string const &str);
        void w8(u32 offset, u8 data);
        void w16b(u32 offset, u16 data);
        void w24b(u32 offset, u32 data);
        void w32b(u32 offset, u32 data);
        void w16l(u32 offset, u16 data);
        void w24l(u32 offset, u32 data);
        void w32l(u32 offset, u32 data);

        std::string rstr(u32 offset, u32 size);
        u8 r8(u32 offset);
        u16 r16b(u32 offset);
        u32 r24b(u32 offset);
        u32 r32b(u32 offset);
        u16 r16l(u32 offset);
        u32 r24l(u32 offset);
        u32 r32l(u32 offset);
    };

    fsblk_t() = default;
    virtual ~fsblk_t() = default;

    virtual void set_block_size(u32 block_size) { m_block_size = block_size; }
    virtual u32 block_count() const = 0;
    virtual block_t get(u32 id) = 0;
    virtual void fill(u8 data) = 0;

    u32 block_size() const noexcept { return m_block_size; }

protected:
    u32 m_block_size = 0;
};

// Blocks over a byte vector of the caller's, which must outlive the device.
class fsblk_vec_t : public fsblk_t
{
public:
    class blk_t : public iblock_t
    {
    public:
        blk_t(u8 *data, u32 size) noexcept : iblock_t(size), m_data(data) {}

        u8 const *rodata() override { return m_data; }
        u8 *data() override { return m_data; }
        void drop_weak_references() override {}

    private:
        u8 *m_data;
    };

    explicit fsblk_vec_t(std::vector<u8> &data) noexcept : m_data(data) {}

    u32 block_count() const override;
    block_t get(u32 id) override;
    void fill(u8 data) override;

private:
    std::vector<u8> &m_data;
};

// --- mounted file systems ---

class filesystem_t
{
public:
    explicit filesystem_t(fsblk_t &blockdev) noexcept : m_blockdev(blockdev) {}
    virtual ~filesystem_t() = default;

    virtual meta_data volume_metadata() { return meta_data(); }
    virtual err_t volume_metadata_change(meta_data const &meta);
    virtual std::pair<err_t, meta_data> metadata(std::vector<std::string> const &path);
    virtual err_t metadata_change(std::vector<std::string> const &path, meta_data const &meta);
    virtual std::pair<err_t, std::vector<dir_entry>> directory_contents(std::vector<std::string> const &path);
    virtual err_t rename(std::vector<std::string> const &opath, std::vector<std::string> const &npath);
    virtual err_t remove(std::vector<std::string> const &path);
    virtual err_t dir_create(std::vector<std::string> const &path, meta_data const &meta);
    virtual err_t file_create(std::vector<std::string> const &path, meta_data const &meta);
    virtual std::pair<err_t, std::vector<u8>> file_read(std::vector<std::string> const &path);
    virtual err_t file_write(std::vector<std::string> const &path, std::vector<u8> const &data);
    virtual std::pair<err_t, std::vector<u8>> file_rsrc_read(std::vector<std::string> const &path);
    virtual err_t file_rsrc_write(std::vector<std::string> const &path, std::vector<u8> const &data);
    virtual err_t format(meta_data const &meta);

    // Raw bytes of file systems, without checks.
    static void copy(u8 *p, u8 const *src, u32 size);
    static void fill(u8 *p, u8 data, u32 size);
    static void wstr(u8 *p, std::string const &str);
    static void w8(u8 *p, u8 data) noexcept { p[0] = data; }
    static void w16b(u8 *p, u16 data) noexcept;
    static void w24b(u8 *p, u32 data) noexcept;
    static void w32b(u8 *p, u32 data) noexcept;
    static void w16l(u8 *p, u16 data) noexcept;
    static void w24l(u8 *p, u32 data) noexcept;
    static void w32l(u8 *p, u32 data) noexcept;
    static std::string rstr(u8 const *p, u32 size);
    static u8 r8(u8 const *p) noexcept { return p[0]; }
    static u16 r16b(u8 const *p) noexcept;
    static u32 r24b(u8 const *p) noexcept;
    static u32 r32b(u8 const *p) noexcept;
    static u16 r16l(u8 const *p) noexcept;
    static u32 r24l(u8 const *p) noexcept;
    static u32 r32l(u8 const *p) noexcept;
    // Cut after the last character that is not a space (0x20).
    static std::string trim_end_spaces(std::string const &str);

protected:
    fsblk_t &m_blockdev;
};

// --- managers ---

class manager_t
{
public:
    // What a manager offers a floppy drive; the drive's own enumerator records the choices.
    class floppy_enumerator
    {
    public:
        floppy_enumerator(u32 form_factor, std::vector<u32> const &variants) noexcept
            : m_form_factor(form_factor), m_variants(variants)
        {
        }
        virtual ~floppy_enumerator() = default;

        virtual void add_raw(char const *name, u32 key, char const *description) = 0;
        virtual void add_format(floppy_image_format_t const &type, u32 image_size, char const *name,
                                char const *description) = 0;

        // A layout the drive takes: any with no form factor, else its form factor and a variant.
        void add(floppy_image_format_t const &type, u32 form_factor, u32 variant, u32 image_size, char const *name,
                 char const *description);

        u32 form_factor() const noexcept { return m_form_factor; }
        std::vector<u32> const &variants() const noexcept { return m_variants; }

    private:
        u32 m_form_factor;
        std::vector<u32> const &m_variants;
    };

    // No manager of this system offers hard disks or CD-ROMs.
    class hd_enumerator
    {
    public:
        virtual ~hd_enumerator() = default;
    };
    class cdrom_enumerator
    {
    public:
        virtual ~cdrom_enumerator() = default;
    };

    manager_t() = default;
    manager_t(manager_t const &) = delete;
    manager_t &operator=(manager_t const &) = delete;
    virtual ~manager_t() = default;

    virtual char const *name() const = 0;
    virtual char const *description() const = 0;

    virtual void enumerate_f(floppy_enumerator &fe) const { (void)fe; }
    virtual void enumerate_h(hd_enumerator &he) const { (void)he; }
    virtual void enumerate_c(cdrom_enumerator &ce) const { (void)ce; }

    virtual bool can_format() const = 0;
    virtual bool can_read() const = 0;
    virtual bool can_write() const = 0;
    virtual bool has_rsrc() const = 0;

    virtual char directory_separator() const { return 0; }

    virtual std::vector<meta_description> volume_meta_description() const { return {}; }
    virtual std::vector<meta_description> file_meta_description() const { return {}; }
    virtual std::vector<meta_description> directory_meta_description() const { return {}; }

    virtual std::unique_ptr<filesystem_t> mount(fsblk_t &blockdev) const = 0;

    static bool has_variant(std::vector<u32> const &variants, u32 variant) noexcept;
    static bool has(u32 form_factor, std::vector<u32> const &variants, u32 ff, u32 variant) noexcept;
};

} // namespace fs

#endif
