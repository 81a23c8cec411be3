// The input bindings: the emulated machine's ports and fields, the natural keyboard, the host
// input devices with their codes and sequences, the pollers and the user interface's input.
#include "luaengine.h"
#include "luaview.h"

#include "emu/device.h"
#include "emu/input.h"
#include "emu/inputdev.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/natkeyboard.h"
#include "emu/render/render.h"
#include "emu/uiinput.h"
#include "frontend/ui/inputpoll.h"

#include "lib/util/unicode.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace
{

// "increment" and "decrement" exactly; any other text, or none, is the standard sequence.
input_seq_type seq_type_of(std::optional<std::string> const &text)
{
    // The comparison is exact and case-sensitive, and a misspelled word raises no error:
    // "Increment" with a capital fails both tests and selects the standard sequence.
    if (text && *text == "increment")
        return SEQ_TYPE_INCREMENT;
    if (text && *text == "decrement")
        return SEQ_TYPE_DECREMENT;
    return SEQ_TYPE_STANDARD;
}

// The configuration text a changed sequence is saved with.
std::string seq_config_text(input_manager &input, osd::input_seq const &seq)
{
    // A default sequence is saved as empty text and an empty one as the word NONE. The two texts
    // must stay distinct, or a control deliberately left without input could not be told from one
    // that was never changed. The default test comes first, so it decides whenever it holds.
    if (seq.is_default())
        return std::string();
    if (seq.empty())
        return "NONE";
    return input.seq_to_tokens(seq);
}

// Turns a class into the word scripts see. INPUT_CLASS_INTERNAL has no case, so such a field ends
// in the default branch and throws. port_fields leaves internal fields out of its table.
char const *type_class_text(ioport_type_class c)
{
    switch (c)
    {
    case INPUT_CLASS_KEYBOARD:
        return "keyboard";
    case INPUT_CLASS_CONTROLLER:
        return "controller";
    case INPUT_CLASS_CONFIG:
        return "config";
    case INPUT_CLASS_DIPSWITCH:
        return "dipswitch";
    case INPUT_CLASS_MISC:
        return "misc";
    default:
        // Not a standard exception: scripts see the layer's text for foreign exceptions.
        throw 0;
    }
}

// The manager's ports by tag, in tag order.
struct port_view
{
    // Borrowed, not owned: the view is a small value around a pointer to the manager's own list,
    // so it reads the current list and must not be used after that list is gone.
    ioport_list const *ports;

    using cursor = ioport_list::const_iterator;
    cursor begin() const { return ports->begin(); }
    int size() const { return int(ports->size()); }
    bool push_at(lua_State *L, lua_Integer i)
    {
        // Script indices start at 1. With 3 ports, 1 to 3 pass and 4 is refused. The i < 1 test is
        // what stops 0, which would get through the unsigned comparison and then step to before
        // the first port.
        if (i < 1 || std::uint64_t(i) > ports->size())
            return false;
        lua::push_ref(L, std::next(ports->begin(), i - 1)->second.get());
        return true;
    }
    bool push_get(lua_State *L, int key)
    {
        // lua_type is used because lua_isstring also accepts numbers, and lua_tostring would
        // convert a number in place on the stack. A key of another type simply finds nothing.
        if (lua_type(L, key) != LUA_TSTRING)
            return false;
        auto const found = ports->find(lua_tostring(L, key));
        if (found == ports->end())
            return false;
        lua::push_ref(L, found->second.get());
        return true;
    }
    std::optional<lua_Integer> index_of(lua_State *L, int element)
    {
        // A port is recognised by its address, not by its tag. The scan runs in list order, and
        // the position it returns can be given to push_at to reach the same port.
        void *const wanted = lua::to_pointer(L, element, lua::record_of<ioport_port>(L));
        lua_Integer n = 0;
        for (auto const &[tag, port] : *ports)
        {
            // Counted before the comparison, so the first port gives 1 and not 0.
            ++n;
            if (port.get() == wanted)
                return n;
        }
        return std::nullopt;
    }
    // One step of an iteration: pushes the tag and then the port, two stack slots, and moves the
    // cursor on. At the end it pushes nothing and returns false.
    bool step(lua_State *L, cursor &c)
    {
        if (c == ports->end())
            return false;
        lua_pushlstring(L, c->first.data(), c->first.size());
        lua::push_ref(L, c->second.get());
        // The cursor advances last because both pushes read the entry it points at.
        ++c;
        return true;
    }
};

// One keyboard entry of the natural keyboard, read afresh on every access.
struct natkbd_kbd_dev
{
    // The entry is kept as keyboard and index, not as a device pointer, so each property looks the
    // device up again. The index must be below keyboard_count; push_at, push_get and step of
    // natkbd_kbd_list establish that before an entry is made.
    natural_keyboard *keyboard;
    std::size_t index;
    device_t &device() const { return *keyboard->keyboard_device(index); }
};

// The natural keyboard's entries, looked up by absolute device tag.
struct natkbd_kbd_list
{
    natural_keyboard *keyboard;

    using cursor = std::size_t;
    // The cursor is a plain zero-based index, the same number that the keyboard's own calls and
    // natkbd_kbd_dev use.
    cursor begin() const { return 0; }
    int size() const { return int(keyboard->keyboard_count()); }
    // Builds a new entry value on each call. It does no range check of its own, so a caller must
    // have compared n with keyboard_count first.
    bool push_entry(lua_State *L, std::size_t n)
    {
        lua::push(L, lua::copy<natkbd_kbd_dev>{{keyboard, n}});
        return true;
    }
    bool push_at(lua_State *L, lua_Integer i)
    {
        // The script's 1 becomes index 0. As in port_view, the lower bound has to be tested
        // separately, since 0 would pass the unsigned comparison and i - 1 would then wrap to a
        // huge index.
        if (i < 1 || std::uint64_t(i) > keyboard->keyboard_count())
            return false;
        return push_entry(L, std::size_t(i - 1));
    }
    bool push_get(lua_State *L, int key)
    {
        if (lua_type(L, key) != LUA_TSTRING)
            return false;
        // The view points into the Lua string, which stays alive because the key remains on the
        // stack during the loop. The whole tag has to match, and the first match ends the search.
        std::string_view const tag = lua_tostring(L, key);
        for (std::size_t n = 0; n < keyboard->keyboard_count(); ++n)
            if (keyboard->keyboard_device(n)->tag() == tag)
                return push_entry(L, n);
        return false;
    }
    std::optional<lua_Integer> index_of(lua_State *, int)
    {
        // Entries are made afresh on each lookup and have no comparison, so a search by value has
        // no meaning here. The call therefore raises an error whatever the arguments are, even for
        // an empty list, instead of returning "not found".
        throw lua::error("sol: cannot call 'index_of' on type '" + lua::demangled(typeid(natkbd_kbd_list)) +
                         "': no supported comparison operator for the value type");
    }
    bool step(lua_State *L, cursor &c)
    {
        // The count is read again on each step, and >= is used so that the iteration also ends if
        // the cursor is already past a count that has become smaller.
        if (c >= keyboard->keyboard_count())
            return false;
        std::string_view const tag = keyboard->keyboard_device(c)->tag();
        lua_pushlstring(L, tag.data(), tag.size());
        // The post-increment hands the current index to push_entry and leaves the cursor on the
        // next one, so the tag pushed above and this entry belong to the same keyboard.
        push_entry(L, c++);
        return true;
    }
};

// A fresh table of a port's fields: by display name, then by own or type name (later wins).
lua::multi port_fields(lua_State *L, ioport_port &port)
{
    lua_newtable(L);
    // The passes run one after the other over the whole list, not both names field by field. An
    // own or type name from the second pass therefore replaces an equal display name, even one
    // that belongs to another field. A field whose two names are equal appears once.
    for (int pass = 0; pass < 2; ++pass)
        for (ioport_field *f = port.first_field(); f; f = f->next())
        {
            // Internal fields are hidden from scripts here; type_class_text has no word for them
            // either.
            if (f->type_class() == INPUT_CLASS_INTERNAL)
                continue;
            // The first pass uses the display name. The second uses the specific name when there
            // is one, and otherwise the manager's name for the type and player. The null test is
            // needed because a std::string must not be built from a null pointer.
            std::string const key = (pass == 0)          ? f->name()
                                    : f->specific_name() ? std::string(f->specific_name())
                                                         : port.manager().type_name(f->type(), f->player());
            lua_pushlstring(L, key.data(), key.size());
            lua::push_ref(L, f);
            // The table lies below the key and value, hence -3. The call pops both, so the table
            // is on top again for the next field. Within a pass, two fields with the same key
            // leave only the later one.
            lua_rawset(L, -3);
        }
    // The number tells the binding layer how many values on top of the stack are results: here the
    // table alone.
    return lua::multi{1};
}

// Fetches the complete settings of a field. Setters change one member of this copy and hand the
// whole back to set_user_settings, so the other members keep their values; starting from a blank
// structure would overwrite them.
ioport_field::user_settings user_settings_of(ioport_field &f)
{
    ioport_field::user_settings settings;
    f.get_user_settings(settings);
    return settings;
}

// Pushes the value for an analog field and nil for any other, so a script can tell "does not
// apply" from a real 0. The argument is evaluated before the call, so the field's getter runs in
// both cases.
template <typename T> lua::multi optional_analog(lua_State *L, ioport_field &f, T value)
{
    if (f.is_analog())
        lua::push(L, value);
    else
        lua_pushnil(L);
    return lua::multi{1};
}

} // namespace

// Registers the types and their members; the lambdas run later, when a script uses a member. They
// capture nothing and take the Lua state as a parameter where they need it, because the locals of
// this function are gone by then. The emu argument is used only for the input_seq class table.
void lua_engine::initialize_input(int emu)
{
    lua_State *const L = m_lua;
    using seq = osd::input_seq;
    using opt_text = std::optional<std::string>;

    // Codes are opaque values compared by their word.
    lua::usertype<input_code>(L, "input_code").comparisons();

    lua::view_type<port_view>::bind(L, "ioport_view");
    lua::usertype<port_view>(L).machine_owned();
    lua::usertype<ioport_manager> ports(L, "ioport");
    ports.machine_owned();
    ports.method("count_players", [](ioport_manager &m) { return m.count_players(); });
    // Three forms: type and player, type alone, which means player 0, or a type entry, which
    // brings its own type and player.
    ports.method("type_pressed",
                 lua::overload([](ioport_manager &m, ioport_type t, int p) { return m.type_pressed(t, p); },
                               [](ioport_manager &m, ioport_type t) { return m.type_pressed(t, 0); },
                               [](ioport_manager &m, input_type_entry &e)
                               { return m.type_pressed(e.type(), e.player()); }));
    // The player arrives as a Lua integer and is narrowed to u8, so only its low eight bits count.
    ports.method("type_name",
                 lua::overload([](ioport_manager &m, ioport_type t, lua_Integer p) { return m.type_name(t, u8(p)); },
                               [](ioport_manager &m, ioport_type t) { return m.type_name(t, 0); }));
    ports.method("type_group", lua::overload([](ioport_manager &m, ioport_type t, int p) { return m.type_group(t, p); },
                                             [](ioport_manager &m, ioport_type t) { return m.type_group(t, 0); }));
    // The player may be nil, which counts as 0, and the sequence word may be nil, which means the
    // standard sequence. The seq(...) makes a copy, so resetting the result in a script leaves the
    // manager untouched; a change has to go back through set_type_seq.
    ports.method("type_seq", lua::overload([](ioport_manager &m, ioport_type t, std::optional<int> p, opt_text s)
                                           { return seq(m.type_seq(t, p.value_or(0), seq_type_of(s))); },
                                           [](ioport_manager &m, ioport_type t, std::optional<int> p)
                                           { return seq(m.type_seq(t, p.value_or(0))); },
                                           [](ioport_manager &m, input_type_entry &e, opt_text s)
                                           { return seq(m.type_seq(e.type(), e.player(), seq_type_of(s))); },
                                           [](ioport_manager &m, input_type_entry &e)
                                           { return seq(m.type_seq(e.type(), e.player())); }));
    // The new sequence comes last, so a script that wants the default player or the standard
    // sequence passes nil in those places. This sets the sequence of an input type; a single
    // field's own choice goes through set_input_seq.
    ports.method("set_type_seq", lua::overload([](ioport_manager &m, ioport_type t, std::optional<int> p, opt_text s,
                                                  seq &sq) { m.set_type_seq(t, p.value_or(0), seq_type_of(s), sq); },
                                               [](ioport_manager &m, input_type_entry &e, opt_text s, seq &sq)
                                               { m.set_type_seq(e.type(), e.player(), seq_type_of(s), sq); }));
    ports.method("token_to_input_type",
                 [](lua_State *L, ioport_manager &m, std::string token)
                 {
                     int player = 0;
                     // The player number comes back through the reference argument, so the call
                     // has to finish before the pushes. The script receives two results, first the
                     // type and then the player.
                     ioport_type const type = m.token_to_input_type(token.c_str(), player);
                     lua_pushinteger(L, type);
                     lua_pushinteger(L, player);
                     return lua::multi{2};
                 });
    ports.method("input_type_to_token",
                 lua::overload([](ioport_manager &m, ioport_type t, int p) { return m.input_type_to_token(t, p); },
                               [](ioport_manager &m, ioport_type t) { return m.input_type_to_token(t, 0); }));
    ports.property("types",
                   [](lua_State *L, ioport_manager &m)
                   {
                       // Each read of the property builds a new table and copies the entries into
                       // it, so a script does better to keep the table than to read the property
                       // inside a loop. Entry 0 of the vector becomes element 1.
                       std::vector<input_type_entry> const &types = m.types();
                       lua_createtable(L, int(types.size()), 0);
                       for (std::size_t i = 0; i < types.size(); ++i)
                       {
                           lua::push(L, lua::copy<input_type_entry>{types[i]});
                           lua_rawseti(L, -2, lua_Integer(i + 1));
                       }
                       return lua::multi{1};
                   });
    // Builds a new view on each read. Only the pointer is copied, not the ports.
    ports.property("ports", [](ioport_manager &m) { return lua::copy<port_view>{{&m.ports()}}; });

    lua::view_type<natkbd_kbd_list>::bind(L, "natkbd_kbd_list");
    lua::usertype<natkbd_kbd_list>(L).machine_owned();
    lua::usertype<natural_keyboard> natkbd(L, "natkeyboard");
    natkbd.machine_owned();
    natkbd.method("post", [](natural_keyboard &k, std::string_view text) { k.post_utf8(text); });
    natkbd.method("post_coded", [](natural_keyboard &k, std::string_view text) { k.post_coded(text); });
    natkbd.method("paste", [](natural_keyboard &k) { k.paste(); });
    natkbd.method("dump", [](natural_keyboard &k) { return k.dump(); });
    natkbd.property("empty", [](natural_keyboard &k) { return k.empty(); });
    natkbd.property("full", [](natural_keyboard &k) { return k.full(); });
    natkbd.property("can_post", [](natural_keyboard &k) { return k.can_post(); });
    natkbd.property("is_posting", [](natural_keyboard &k) { return k.is_posting(); });
    natkbd.property(
        "in_use", [](natural_keyboard &k) { return k.in_use(); }, [](natural_keyboard &k, bool v) { k.set_in_use(v); });
    natkbd.property("keyboards", [](natural_keyboard &k) { return lua::copy<natkbd_kbd_list>{{&k}}; });

    lua::usertype<natkbd_kbd_dev> kbd(L, "natkeyboard_device");
    kbd.machine_owned();
    kbd.property("device", [](natkbd_kbd_dev &d) { return &d.device(); });
    kbd.property("tag", [](natkbd_kbd_dev &d) { return std::string(d.device().tag()); });
    kbd.property("basetag", [](natkbd_kbd_dev &d) { return std::string(d.device().basetag()); });
    kbd.property("name", [](natkbd_kbd_dev &d) { return std::string(d.device().name()); });
    kbd.property("shortname", [](natkbd_kbd_dev &d) { return std::string(d.device().shortname()); });
    // Keypad and enabled state are asked of the natural keyboard by index, because it keeps them
    // for each entry; the device is not involved.
    kbd.property("is_keypad", [](natkbd_kbd_dev &d) { return d.keyboard->keyboard_is_keypad(d.index); });
    kbd.property(
        "enabled", [](natkbd_kbd_dev &d) { return d.keyboard->keyboard_enabled(d.index); },
        [](natkbd_kbd_dev &d, bool v) { d.keyboard->set_keyboard_enabled(d.index, v); });

    lua::usertype<ioport_port> port(L, "ioport_port");
    port.machine_owned();
    port.method("read", [](ioport_port &p) { return p.read(); });
    port.method("write", [](ioport_port &p, ioport_value v, ioport_value mask) { p.write(v, mask); });
    port.method("field", [](ioport_port &p, ioport_value mask) { return p.field(mask); });
    port.property("device", [](ioport_port &p) { return &p.device(); });
    port.property("tag", [](ioport_port &p) { return p.tag(); });
    port.property("active", [](ioport_port &p) { return p.active(); });
    port.property("live", [](ioport_port &p) { return &p.live(); });
    // A new table is filled on each read. Setting an element in it changes only that table, not
    // the port.
    port.property("fields", [](lua_State *L, ioport_port &p) { return port_fields(L, p); });
    // The live state has no members: scripts only hold and pass it.
    lua::usertype<ioport_port_live>(L, "ioport_port_live").machine_owned();

    lua::usertype<ioport_field> field(L, "ioport_field");
    field.machine_owned();
    field.method("set_value", [](ioport_field &f, ioport_value v) { f.set_value(v); });
    field.method("clear_value", [](ioport_field &f) { f.clear_value(); });
    field.method("set_input_seq",
                 [](ioport_field &f, opt_text type, seq &sq)
                 {
                     // An absent type means the standard sequence. The same index t is used for
                     // the sequence and for its text, so the other two sequence types keep what
                     // they had.
                     input_seq_type const t = seq_type_of(type);
                     ioport_field::user_settings settings = user_settings_of(f);
                     settings.seq[t] = sq;
                     // The sequence and its configuration text must change together, or the saved
                     // text would describe something other than the sequence in use. An empty
                     // sequence gives "NONE" and a default one gives empty text.
                     settings.cfg[t] = seq_config_text(f.machine().input(), sq);
                     // Until this call the changes exist only in the local copy.
                     f.set_user_settings(settings);
                 });
    field.method("input_seq", [](ioport_field &f, opt_text type) { return seq(f.seq(seq_type_of(type))); });
    // Replaces the field's default directly. Unlike set_input_seq, it does not touch the user
    // settings and produces no configuration text.
    field.method("set_default_input_seq",
                 [](ioport_field &f, opt_text type, seq &sq) { f.set_defseq(seq_type_of(type), sq); });
    field.method("default_input_seq", [](ioport_field &f, opt_text type) { return seq(f.defseq(seq_type_of(type))); });
    field.method("keyboard_codes",
                 [](lua_State *L, ioport_field &f, int shift)
                 {
                     std::vector<char32_t> const codes = f.keyboard_codes(shift);
                     lua_createtable(L, int(codes.size()), 0);
                     for (std::size_t i = 0; i < codes.size(); ++i)
                     {
                         // Eight bytes leave room for one encoded character; UTF-8 needs at most
                         // four for a Unicode code point.
                         char buffer[8];
                         int const n = utf8_from_uchar(buffer, sizeof(buffer), codes[i]);
                         // The length is passed explicitly, so no terminator is needed. A code
                         // that cannot be encoded gives n <= 0 and becomes an empty string instead
                         // of being skipped, which keeps each result at its code's position.
                         // U+00E9, for example, gives n = 2 and a two-byte string.
                         lua_pushlstring(L, buffer, (n > 0) ? std::size_t(n) : 0);
                         lua_rawseti(L, -2, lua_Integer(i + 1));
                     }
                     return lua::multi{1};
                 });
    field.property("device", [](ioport_field &f) { return &f.device(); });
    field.property("port", [](ioport_field &f) { return &f.port(); });
    field.property("live", [](ioport_field &f) { return &f.live(); });
    field.property("type", [](ioport_field &f) { return f.type(); });
    field.property("name", [](ioport_field &f) { return f.name(); });
    // The same choice as in the second pass of port_fields, so this is the field's second key in
    // the port's fields table, while "name" is the first.
    field.property(
        "default_name", [](ioport_field &f)
        { return f.specific_name() ? std::string(f.specific_name()) : f.manager().type_name(f.type(), f.player()); });
    field.property(
        "player", [](ioport_field &f) { return f.player(); }, [](ioport_field &f, u8 p) { f.set_player(p); });
    field.property("mask", [](ioport_field &f) { return f.mask(); });
    field.property("defvalue", [](ioport_field &f) { return f.defvalue(); });
    // This and the next two properties give nil for a field that is not analog, through
    // optional_analog.
    field.property("minvalue", [](lua_State *L, ioport_field &f) { return optional_analog(L, f, f.minval()); });
    field.property("maxvalue", [](lua_State *L, ioport_field &f) { return optional_analog(L, f, f.maxval()); });
    field.property("sensitivity", [](lua_State *L, ioport_field &f) { return optional_analog(L, f, f.sensitivity()); });
    field.property("way", [](ioport_field &f) { return f.way(); });
    // Raises an error for a field of the internal class, which has no text in type_class_text.
    field.property("type_class", [](ioport_field &f) { return type_class_text(f.type_class()); });
    field.property("is_analog", [](ioport_field &f) { return f.is_analog(); });
    // Both comparisons are strict: the FIRST and LAST values only mark the ends of the range and
    // are not joystick types themselves.
    field.property("is_digital_joystick", [](ioport_field &f)
                   { return f.type() > IPT_DIGITAL_JOYSTICK_FIRST && f.type() < IPT_DIGITAL_JOYSTICK_LAST; });
    field.property("enabled", [](ioport_field &f) { return f.enabled(); });
    field.property("optional", [](ioport_field &f) { return f.optional(); });
    field.property("cocktail", [](ioport_field &f) { return f.cocktail(); });
    field.property("toggle", [](ioport_field &f) { return f.toggle(); });
    field.property("rotated", [](ioport_field &f) { return f.rotated(); });
    field.property("analog_reverse", [](ioport_field &f) { return f.analog_reverse(); });
    field.property("analog_reset", [](ioport_field &f) { return f.analog_reset(); });
    field.property("analog_wraps", [](ioport_field &f) { return f.analog_wraps(); });
    field.property("analog_invert", [](ioport_field &f) { return f.analog_invert(); });
    field.property("impulse", [](ioport_field &f) { return f.impulse(); });
    field.property(
        "crosshair_scale", [](ioport_field &f) { return f.crosshair_scale(); },
        [](ioport_field &f, float v) { f.set_crosshair_scale(v); });
    field.property(
        "crosshair_offset", [](ioport_field &f) { return f.crosshair_offset(); },
        [](ioport_field &f, float v) { f.set_crosshair_offset(v); });
    field.property(
        "user_value", [](ioport_field &f) { return user_settings_of(f).value; },
        [](ioport_field &f, ioport_value v)
        {
            // Read, change one member, write back: the field's sequences and other settings are in
            // the same structure and would be lost if only the value were filled in.
            ioport_field::user_settings settings = user_settings_of(f);
            settings.value = v;
            f.set_user_settings(settings);
        });
    field.property("settings",
                   [](lua_State *L, ioport_field &f)
                   {
                       lua_newtable(L);
                       // Maps each enabled setting's value to its name. The keys are the values
                       // themselves, so they need not start at 1 or be consecutive: settings 0 and
                       // 4 give t[0] and t[4], and scripts should use pairs, not the length. If
                       // two enabled settings share a value, the later one stays.
                       for (ioport_setting const &s : f.settings())
                           if (s.enabled())
                           {
                               lua_pushinteger(L, s.value());
                               lua::push_value(L, s.name());
                               lua_rawset(L, -3);
                           }
                       return lua::multi{1};
                   });

    lua::usertype<ioport_field_live> live(L, "ioport_field_live");
    live.machine_owned();
    // The name is a plain member of the live state, so it is assigned directly, without the read
    // and write back that user_value needs.
    live.property(
        "name", [](ioport_field_live &l) { return l.name; },
        [](ioport_field_live &l, std::string v) { l.name = std::move(v); });

    // Not marked as machine-owned, unlike the port and field types: scripts receive these entries
    // as copies made by the "types" property.
    lua::usertype<input_type_entry> entry(L, "input_type_entry");
    entry.property("type", [](input_type_entry &e) { return e.type(); });
    entry.property("group", [](input_type_entry &e) { return e.group(); });
    entry.property("player", [](input_type_entry &e) { return e.player(); });
    entry.property("token", [](input_type_entry &e) { return e.token(); });
    entry.property("name", [](input_type_entry &e) { return e.name(); });
    entry.property("is_analog", [](input_type_entry &e) { return ioport_manager::type_is_analog(e.type()); });

    lua::usertype<input_manager> input(L, "input");
    input.machine_owned();
    input.method("code_value", [](input_manager &m, input_code &c) { return m.code_value(c); });
    input.method("code_pressed", [](input_manager &m, input_code &c) { return m.code_pressed(c); });
    input.method("code_pressed_once", [](input_manager &m, input_code &c) { return m.code_pressed_once(c); });
    input.method("code_name", [](input_manager &m, input_code &c) { return m.code_name(c); });
    input.method("code_to_token", [](input_manager &m, input_code &c) { return m.code_to_token(c); });
    input.method("code_from_token", [](input_manager &m, std::string_view t) { return m.code_from_token(t); });
    input.method("seq_pressed", [](input_manager &m, seq &s) { return m.seq_pressed(s); });
    input.method("seq_clean", [](input_manager &m, seq &s) { return m.seq_clean(s); });
    input.method("seq_name", [](input_manager &m, seq &s) { return m.seq_name(s); });
    input.method("seq_to_tokens", [](input_manager &m, seq &s) { return m.seq_to_tokens(s); });
    input.method("seq_from_tokens",
                 [](input_manager &m, std::string_view text)
                 {
                     // The manager fills a sequence passed by reference. Returning it by value
                     // gives the script an object of its own.
                     seq result;
                     m.seq_from_tokens(result, text);
                     return result;
                 });
    using code_poller = std::unique_ptr<input_code_poller>;
    using seq_poller = std::unique_ptr<input_sequence_poller>;
    // Each call makes a new poller and hands its ownership to the script. It is returned as a
    // pointer to the base class, so the one input_code_poller type registered below serves the
    // axis, switch and keyboard variants; the sequence pollers work the same way.
    input.method("axis_code_poller",
                 [](input_manager &m) { return code_poller(std::make_unique<axis_code_poller>(m)); });
    input.method("switch_code_poller",
                 [](input_manager &m) { return code_poller(std::make_unique<switch_code_poller>(m)); });
    input.method("keyboard_code_poller",
                 [](input_manager &m) { return code_poller(std::make_unique<keyboard_code_poller>(m)); });
    input.method("axis_sequence_poller",
                 [](input_manager &m) { return seq_poller(std::make_unique<axis_sequence_poller>(m)); });
    input.method("switch_sequence_poller",
                 [](input_manager &m) { return seq_poller(std::make_unique<switch_sequence_poller>(m)); });
    input.property("device_classes",
                   [](lua_State *L, input_manager &m)
                   {
                       lua_newtable(L);
                       // Both ends are included. The enumeration has no increment operator, so the
                       // next class is computed as an integer and cast back.
                       for (input_device_class c = DEVICE_CLASS_FIRST_VALID; c <= DEVICE_CLASS_LAST_VALID;
                            c = input_device_class(c + 1))
                       {
                           input_class &cls = m.device_class(c);
                           lua::push_ref(L, &cls);
                           // The class name is the key, and setfield pops the class pushed above,
                           // leaving the table on top for the next round.
                           lua_setfield(L, -2, cls.name());
                       }
                       return lua::multi{1};
                   });

    // The script owns the poller object, but the poller was constructed on the machine's input
    // manager, so it is still marked as bound to the machine.
    lua::usertype<input_code_poller> cp(L, "input_code_poller");
    cp.machine_owned();
    cp.method("reset", [](input_code_poller &p) { p.reset(); });
    cp.method("poll", [](input_code_poller &p) { return p.poll(); });

    lua::usertype<input_sequence_poller> sp(L, "input_seq_poller");
    sp.machine_owned();
    // Without an argument a new sequence is started; with one, the given sequence is handed to the
    // poller as its starting point.
    sp.method("start", lua::overload([](input_sequence_poller &p) { p.start(); },
                                     [](input_sequence_poller &p, seq &s) { p.start(s); }));
    sp.method("poll", [](input_sequence_poller &p) { return p.poll(); });
    // A copy of the present state: later polls do not change a sequence the script has already
    // fetched.
    sp.property("sequence", [](input_sequence_poller &p) { return seq(p.sequence()); });
    sp.property("valid", [](input_sequence_poller &p) { return p.valid(); });
    sp.property("modified", [](input_sequence_poller &p) { return p.modified(); });

    lua::usertype<seq> s(L, "input_seq");
    // Two ways to make a sequence: with no argument, or as a copy of another. The copy form
    // matters because assignment in Lua shares the object, so a later reset through one variable
    // would show through the other.
    s.class_table(
        emu, [] { return seq(); }, [](seq &other) { return seq(other); });
    // This and set_default change the script's object in place. A type or field is not affected
    // until the sequence is passed to one of the setters.
    s.method("reset", [](seq &q) { q.reset(); });
    s.method("set_default", [](seq &q) { q.set_default(); });
    s.property("empty", [](seq &q) { return q.empty(); });
    s.property("length", [](seq &q) { return q.length(); });
    s.property("is_valid", [](seq &q) { return q.is_valid(); });
    s.property("is_default", [](seq &q) { return q.is_default(); });

    lua::usertype<input_class> cls(L, "input_class");
    cls.machine_owned();
    cls.property("name", [](input_class &c) { return c.name(); });
    cls.property("enabled", [](input_class &c) { return c.enabled(); });
    cls.property("multi", [](input_class &c) { return c.multi(); });
    cls.property("devices",
                 [](lua_State *L, input_class &c)
                 {
                     lua_newtable(L);
                     lua_Integer n = 0;
                     // highest_index is itself a valid position, hence <=. Positions without a
                     // device are skipped, and n counts only the devices found, so the array has
                     // no holes. Devices at 0 and 2 become elements 1 and 2, so the element number
                     // is not the device's index; scripts read devindex for that.
                     for (int i = 0; i <= c.highest_index(); ++i)
                         if (input_device *const d = c.device(i))
                         {
                             lua::push_ref(L, d);
                             lua_rawseti(L, -2, ++n);
                         }
                     return lua::multi{1};
                 });

    lua::usertype<input_device> dev(L, "input_device");
    dev.machine_owned();
    dev.property("name", [](input_device &d) { return d.name(); });
    dev.property("id", [](input_device &d) { return d.id(); });
    dev.property("devindex", [](input_device &d) { return d.devindex(); });
    dev.property("items",
                 [](lua_State *L, input_device &d)
                 {
                     lua_newtable(L);
                     // A device without items reports the invalid marker, which is not an upper
                     // bound to count to; the table then stays empty.
                     if (d.highest_item() != ITEM_ID_INVALID)
                         for (std::uint32_t id = ITEM_ID_FIRST_VALID; id <= d.highest_item(); ++id)
                             if (input_device_item *const item = d.item(input_item_id(id)))
                             {
                                 lua::push_ref(L, item);
                                 // Here the key is the item's id, unlike the packed device list
                                 // above. Ids without an item stay nil, so scripts must go through
                                 // the table with pairs and not rely on its length.
                                 lua_rawseti(L, -2, lua_Integer(id));
                             }
                     return lua::multi{1};
                 });

    lua::usertype<input_device_item> item(L, "input_device_item");
    item.machine_owned();
    item.property("name", [](input_device_item &i) { return i.name(); });
    item.property("code", [](input_device_item &i) { return i.code(); });
    item.property("token", [](input_device_item &i) { return i.token(); });
    item.property("current", [](input_device_item &i) { return i.current(); });

    lua::usertype<ui_input_manager> ui(L, "uiinput");
    ui.machine_owned();
    ui.method("find_mouse",
              [](lua_State *L, ui_input_manager &m)
              {
                  // Initialised so that the results are defined even if the call leaves them
                  // alone. find_mouse has to run before the pushes since it fills these; the
                  // script gets x, y, button and target in that order.
                  s32 x = 0, y = 0;
                  bool button = false;
                  render_target *const target = m.find_mouse(&x, &y, &button);
                  lua_pushinteger(L, x);
                  lua_pushinteger(L, y);
                  lua_pushboolean(L, button);
                  lua::push_ref(L, target);
                  return lua::multi{4};
              });
    ui.method("pressed", [](ui_input_manager &m, int type) { return m.pressed(type); });
    ui.method("pressed_repeat", [](ui_input_manager &m, int type, int speed) { return m.pressed_repeat(type, speed); });
    ui.property(
        "presses_enabled", [](ui_input_manager &m) { return m.presses_enabled(); },
        [](ui_input_manager &m, bool v) { m.set_presses_enabled(v); });

    lua::usertype<running_machine> machine(L);
    // The reference return types are written out here and in the next two properties because a
    // lambda would otherwise deduce a value and try to copy the manager.
    machine.property("ioport", [](running_machine &m) -> ioport_manager & { return m.ioport(); });
    machine.property("input", [](running_machine &m) -> input_manager & { return m.input(); });
    machine.property("natkeyboard", [](running_machine &m) -> natural_keyboard & { return m.natkeyboard(); });
    // The interface input is requested only when has_ui_input says it exists; otherwise the
    // property yields a null pointer.
    machine.property("uiinput", [](running_machine &m) { return m.has_ui_input() ? &m.ui_input() : nullptr; });
    // An absolute tag from the device's own; nil when there is no such port.
    lua::usertype<device_t>(L).method("ioport", [](device_t &d, std::string tag) { return d.ioport(tag); });
}
