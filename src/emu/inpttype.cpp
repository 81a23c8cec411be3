// The rows of the input type table: every player's controls, the panels, the machine switches,
// the analog controls, the user interface's commands, the host's slots and the placeholders,
// with their default sequences. Each builder appends its rows in order and does nothing else.
#include "ioport.h"

namespace
{

// KBD is used only inside key(); the rows reach a keyboard through that helper and hand the other
// three classes to code() themselves. The aliases in this block are compile-time constants in an
// unnamed namespace, so short words such as LEFT or NONE stay private to this source file and
// cannot collide at link time with the same word elsewhere.
constexpr input_device_class KBD = DEVICE_CLASS_KEYBOARD;
// A mouse turns up in two roles: with SWITCH for its buttons, in the first three button rows of
// players 1 and 2, and with RELATIVE for its X and Y axes in the analog builders. The item class
// beside it decides the role, not this value.
constexpr input_device_class MOUSE = DEVICE_CLASS_MOUSE;
// Light gun codes go with SWITCH in the first two button rows of players 1 to 3, and with ABSOLUTE
// in the two lightgun builders. Players 4 to 10 therefore have a gun to aim with by default but no
// gun button to press.
constexpr input_device_class GUN = DEVICE_CLASS_LIGHTGUN;
// Joystick codes cover switches (buttons, hat directions, start, select and axes read as a
// direction) as well as absolute axes. For players 5 to 10 they are the sole source of the digital
// player rows, so without a joystick of the matching index those defaults cannot be pressed.
constexpr input_device_class JOY = DEVICE_CLASS_JOYSTICK;
// Reads an item as on or off. It is also applied to stick axes, where a direction modifier says
// which side counts as on: the X axis with LEFT and the X axis with RIGHT are two separate
// switches taken from one axis.
constexpr input_item_class SWITCH = ITEM_CLASS_SWITCH;
// A position reading, used with joystick and light gun axes. Mouse axes take RELATIVE in this
// table without exception. The class must suit the device, because exchanging the two would have a
// position treated as a movement or the other way round.
constexpr input_item_class ABSOLUTE = ITEM_CLASS_ABSOLUTE;
// A movement reading. It stands only beside MOUSE and an X or Y axis; no row takes a default from
// a third mouse axis, which is why the Z stick builder has no mouse alternative.
constexpr input_item_class RELATIVE = ITEM_CLASS_RELATIVE;
// Takes an item whole: a key, a button, a hat direction or a full axis. Hat items need no modifier
// because ITEM_ID_HAT1UP and its siblings already name one direction each, whereas a stick axis
// needs UP, DOWN, LEFT or RIGHT before it can serve as a switch.
constexpr input_item_modifier NONE = ITEM_MODIFIER_NONE;
// Used by the first and second pedal builders only, with ABSOLUTE on ITEM_ID_ZAXIS and
// ITEM_ID_RZAXIS. It differs from the four direction modifiers below, which go with SWITCH: here
// the reading stays analog and the modifier names the negative side of the axis.
constexpr input_item_modifier NEG = ITEM_MODIFIER_NEG;
// LEFT and RIGHT go with ITEM_ID_XAXIS, UP and DOWN with ITEM_ID_YAXIS. Nothing in code() checks
// the pairing, so a new row that puts UP on the X axis would still compile and would give a
// default that contradicts its own name.
constexpr input_item_modifier LEFT = ITEM_MODIFIER_LEFT;
constexpr input_item_modifier RIGHT = ITEM_MODIFIER_RIGHT;
constexpr input_item_modifier UP = ITEM_MODIFIER_UP;
constexpr input_item_modifier DOWN = ITEM_MODIFIER_DOWN;
// Separates the alternatives of a sequence. Codes that stand side by side without it have to be
// held together, so F3, left Shift, OR, F3, right Shift reads as "F3 with left Shift, or F3 with
// right Shift". It is an ordinary input_code value, not an operator, hence the commas around it.
// Leaving one out turns two choices into a chord.
constexpr input_code OR = osd::input_seq::or_code;
// Negates the single code that follows it and counts within its own alternative, up to the next
// OR. Two keys to exclude need two NOTs. Only the user interface rows use it, for instance to keep
// plain P apart from P with Shift.
constexpr input_code NOT = osd::input_seq::not_code;
// A default-constructed sequence, for a control that has no default. The row is still appended, so
// the type, token and group exist and a sequence can be given to it. In the analog rows it also
// fills the places with no default, since the three sequences are told apart by position and one
// cannot simply be left out.
constexpr osd::input_seq EMPTY{};

// Device indexes count from 0: the first joystick is 0.
constexpr input_code code(input_device_class devclass, int devindex, input_item_class itemclass,
                          input_item_modifier modifier, input_item_id itemid) noexcept
{
    // Forwards the five parts in parameter order and checks none of them, so the range of devindex
    // is the caller's business. The index counts devices of the given class, not players:
    // code(JOY, 1, SWITCH, UP, ITEM_ID_YAXIS) is the second joystick pushed up, whichever player's
    // row it stands in.
    return input_code(devclass, devindex, itemclass, modifier, itemid);
}

// Builds the code of one key as a plain switch. Most call sites leave the keyboard at 0, so
// several players share the first keyboard. The mahjong rows of players 2 to 4 and the hanafuda
// rows of player 2 pass 1, 2 or 3: key(ITEM_ID_A, 1) is the A key of the second keyboard and does
// not answer to A on the first.
constexpr input_code key(input_item_id itemid, int keyboard = 0) noexcept
{
    // SWITCH and NONE are fixed here because a key has just an on and an off state and no sides.
    // Anything that needs a modifier or an axis has to go through code() instead.
    return input_code(KBD, keyboard, SWITCH, NONE, itemid);
}

// Accepts any number of codes and passes them on in the order written. The order carries meaning,
// since NOT acts on its right-hand neighbour and OR splits the list where it stands. The parameter
// types are unconstrained, so an argument that input_seq cannot take is reported inside this body
// rather than at the row that passed it.
template <typename... Codes> constexpr osd::input_seq seq(Codes... codes) noexcept
{
    return osd::input_seq(codes...);
}

} // namespace

namespace emu::detail
{

// Appends player 1's thirty standard controls: twelve directions, sixteen buttons, start and
// select. The nine other player builders repeat the same rows in the same order with their own
// group, index, token prefix and joystick, so a control added here needs its counterpart there if
// the other players are to have it. The vector is neither cleared nor searched, so a second call
// would add the thirty rows again.
void emplace_core_types_p1(std::vector<input_type_entry> &typelist)
{
    // A row gives the control's type, its group, the player's index, a token, a display name and
    // the default sequence. The index is one below the number in the group: IPG_PLAYER1 goes with
    // 0 and IPG_PLAYER10 with 9. The token spells out the player, while the name holds %p in that
    // place, so the "%p Up" text is identical in the ten player builders.
    typelist.emplace_back(IPT_JOYSTICK_UP, IPG_PLAYER1, 0, "P1_JOYSTICK_UP", "%p Up",
                          seq(key(ITEM_ID_UP), OR, code(JOY, 0, SWITCH, UP, ITEM_ID_YAXIS)));
    // UP in the row above and DOWN here read the same axis from opposite sides. One stick
    // therefore cannot satisfy both at once, whereas the two arrow keys can be held together; the
    // table does nothing to rule that out.
    typelist.emplace_back(IPT_JOYSTICK_DOWN, IPG_PLAYER1, 0, "P1_JOYSTICK_DOWN", "%p Down",
                          seq(key(ITEM_ID_DOWN), OR, code(JOY, 0, SWITCH, DOWN, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_LEFT, IPG_PLAYER1, 0, "P1_JOYSTICK_LEFT", "%p Left",
                          seq(key(ITEM_ID_LEFT), OR, code(JOY, 0, SWITCH, LEFT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_RIGHT, IPG_PLAYER1, 0, "P1_JOYSTICK_RIGHT", "%p Right",
                          seq(key(ITEM_ID_RIGHT), OR, code(JOY, 0, SWITCH, RIGHT, ITEM_ID_XAXIS)));
    // On the pad the right stick's directions come from buttons, not from a second pair of axes: 2
    // is up, 3 down, 1 left and 4 right. The same buttons are the defaults of BUTTON1 to BUTTON4
    // below, so one press matches two rows. The keys I, K, J and L are at the same time player 3's
    // main directions.
    typelist.emplace_back(IPT_JOYSTICKRIGHT_UP, IPG_PLAYER1, 0, "P1_JOYSTICKRIGHT_UP", "%p Right Stick/Up",
                          seq(key(ITEM_ID_I), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON2)));
    typelist.emplace_back(IPT_JOYSTICKRIGHT_DOWN, IPG_PLAYER1, 0, "P1_JOYSTICKRIGHT_DOWN", "%p Right Stick/Down",
                          seq(key(ITEM_ID_K), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON3)));
    typelist.emplace_back(IPT_JOYSTICKRIGHT_LEFT, IPG_PLAYER1, 0, "P1_JOYSTICKRIGHT_LEFT", "%p Right Stick/Left",
                          seq(key(ITEM_ID_J), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON1)));
    typelist.emplace_back(IPT_JOYSTICKRIGHT_RIGHT, IPG_PLAYER1, 0, "P1_JOYSTICKRIGHT_RIGHT", "%p Right Stick/Right",
                          seq(key(ITEM_ID_L), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON4)));
    // The left stick reads the same two axes of joystick 0 as the plain joystick rows, so on a pad
    // JOYSTICK_UP and JOYSTICKLEFT_UP go on together. On the keyboard they differ: arrows there,
    // E, D, S and F here. Those letters are also defaults of player 2, whose left is D, down F,
    // button 2 S and button 5 E.
    typelist.emplace_back(IPT_JOYSTICKLEFT_UP, IPG_PLAYER1, 0, "P1_JOYSTICKLEFT_UP", "%p Left Stick/Up",
                          seq(key(ITEM_ID_E), OR, code(JOY, 0, SWITCH, UP, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICKLEFT_DOWN, IPG_PLAYER1, 0, "P1_JOYSTICKLEFT_DOWN", "%p Left Stick/Down",
                          seq(key(ITEM_ID_D), OR, code(JOY, 0, SWITCH, DOWN, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICKLEFT_LEFT, IPG_PLAYER1, 0, "P1_JOYSTICKLEFT_LEFT", "%p Left Stick/Left",
                          seq(key(ITEM_ID_S), OR, code(JOY, 0, SWITCH, LEFT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICKLEFT_RIGHT, IPG_PLAYER1, 0, "P1_JOYSTICKLEFT_RIGHT", "%p Left Stick/Right",
                          seq(key(ITEM_ID_F), OR, code(JOY, 0, SWITCH, RIGHT, ITEM_ID_XAXIS)));
    // Four alternatives, any one of which presses the button: left Control, or the first button of
    // the first joystick, mouse or light gun. The continuation lines form one sequence, so an OR
    // lost at a line end would demand the two neighbouring buttons at the same time.
    typelist.emplace_back(IPT_BUTTON1, IPG_PLAYER1, 0, "P1_BUTTON1", "%p Button 1",
                          seq(key(ITEM_ID_LCONTROL), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON1), OR,
                              code(MOUSE, 0, SWITCH, NONE, ITEM_ID_BUTTON1), OR,
                              code(GUN, 0, SWITCH, NONE, ITEM_ID_BUTTON1)));
    // The mouse buttons are crossed against the row numbers: button 2 takes the mouse's
    // ITEM_ID_BUTTON3 and the next row takes its ITEM_ID_BUTTON2, while the joystick and gun items
    // keep the row's own number. Player 2 has the same crossing, so a change made in one builder
    // alone would leave the two players' mice behaving differently.
    typelist.emplace_back(IPT_BUTTON2, IPG_PLAYER1, 0, "P1_BUTTON2", "%p Button 2",
                          seq(key(ITEM_ID_LALT), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON2), OR,
                              code(MOUSE, 0, SWITCH, NONE, ITEM_ID_BUTTON3), OR,
                              code(GUN, 0, SWITCH, NONE, ITEM_ID_BUTTON2)));
    // The light gun is gone from here on, having supplied the first two buttons, and the mouse
    // stops after this row. Higher buttons depend on the keyboard and the joystick.
    typelist.emplace_back(IPT_BUTTON3, IPG_PLAYER1, 0, "P1_BUTTON3", "%p Button 3",
                          seq(key(ITEM_ID_SPACE), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON3), OR,
                              code(MOUSE, 0, SWITCH, NONE, ITEM_ID_BUTTON2)));
    // From here to button 15 a row pairs one key with the joystick button of the same number. The
    // keys run along the bottom row of a US keyboard from left to right: left Shift is button 4, Z
    // is 5, M is 11, comma, stop and slash are 12 to 14 and right Shift is 15.
    typelist.emplace_back(IPT_BUTTON4, IPG_PLAYER1, 0, "P1_BUTTON4", "%p Button 4",
                          seq(key(ITEM_ID_LSHIFT), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON4)));
    typelist.emplace_back(IPT_BUTTON5, IPG_PLAYER1, 0, "P1_BUTTON5", "%p Button 5",
                          seq(key(ITEM_ID_Z), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON5)));
    typelist.emplace_back(IPT_BUTTON6, IPG_PLAYER1, 0, "P1_BUTTON6", "%p Button 6",
                          seq(key(ITEM_ID_X), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON6)));
    typelist.emplace_back(IPT_BUTTON7, IPG_PLAYER1, 0, "P1_BUTTON7", "%p Button 7",
                          seq(key(ITEM_ID_C), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON7)));
    typelist.emplace_back(IPT_BUTTON8, IPG_PLAYER1, 0, "P1_BUTTON8", "%p Button 8",
                          seq(key(ITEM_ID_V), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON8)));
    typelist.emplace_back(IPT_BUTTON9, IPG_PLAYER1, 0, "P1_BUTTON9", "%p Button 9",
                          seq(key(ITEM_ID_B), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON9)));
    typelist.emplace_back(IPT_BUTTON10, IPG_PLAYER1, 0, "P1_BUTTON10", "%p Button 10",
                          seq(key(ITEM_ID_N), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON10)));
    typelist.emplace_back(IPT_BUTTON11, IPG_PLAYER1, 0, "P1_BUTTON11", "%p Button 11",
                          seq(key(ITEM_ID_M), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON11)));
    typelist.emplace_back(IPT_BUTTON12, IPG_PLAYER1, 0, "P1_BUTTON12", "%p Button 12",
                          seq(key(ITEM_ID_COMMA), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON12)));
    typelist.emplace_back(IPT_BUTTON13, IPG_PLAYER1, 0, "P1_BUTTON13", "%p Button 13",
                          seq(key(ITEM_ID_STOP), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON13)));
    typelist.emplace_back(IPT_BUTTON14, IPG_PLAYER1, 0, "P1_BUTTON14", "%p Button 14",
                          seq(key(ITEM_ID_SLASH), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON14)));
    // Right Shift is player 3's button 2 and player 1's mahjong double up as well. Defaults
    // overlap between players and panels throughout the table; a machine that reads two such
    // controls sees one key press on both of them.
    typelist.emplace_back(IPT_BUTTON15, IPG_PLAYER1, 0, "P1_BUTTON15", "%p Button 15",
                          seq(key(ITEM_ID_RSHIFT), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON15)));
    // The run of keys ended with button 15. This row has the joystick button alone, so by default
    // the sixteenth button cannot be pressed from a keyboard.
    typelist.emplace_back(IPT_BUTTON16, IPG_PLAYER1, 0, "P1_BUTTON16", "%p Button 16",
                          seq(code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON16)));
    // The digits follow a pattern for the first four players: start is the player's number and
    // select is that number plus 4. Player 1 has 1 and 5, player 4 has 4 and 8. START1 and COIN1
    // among the machine switches repeat the key and pad button of these two rows under types of
    // their own.
    typelist.emplace_back(IPT_START, IPG_PLAYER1, 0, "P1_START", "%p Start",
                          seq(key(ITEM_ID_1), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_START)));
    typelist.emplace_back(IPT_SELECT, IPG_PLAYER1, 0, "P1_SELECT", "%p Select",
                          seq(key(ITEM_ID_5), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_SELECT)));
}

// Twenty-nine rows on the keyboard alone: seventeen lettered buttons, A to Q, then the calls, bets
// and side games. No key is used twice within the panel, a rule a new row has to keep or two panel
// buttons would answer to one key. The panels of players 2 to 4 hold the same list on keyboards 1
// to 3; higher players have no mahjong builder.
void emplace_core_types_p1_mahjong(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_MAHJONG_A, IPG_PLAYER1, 0, "P1_MAHJONG_A", "%p Mahjong A", seq(key(ITEM_ID_A)));
    typelist.emplace_back(IPT_MAHJONG_B, IPG_PLAYER1, 0, "P1_MAHJONG_B", "%p Mahjong B", seq(key(ITEM_ID_B)));
    typelist.emplace_back(IPT_MAHJONG_C, IPG_PLAYER1, 0, "P1_MAHJONG_C", "%p Mahjong C", seq(key(ITEM_ID_C)));
    typelist.emplace_back(IPT_MAHJONG_D, IPG_PLAYER1, 0, "P1_MAHJONG_D", "%p Mahjong D", seq(key(ITEM_ID_D)));
    typelist.emplace_back(IPT_MAHJONG_E, IPG_PLAYER1, 0, "P1_MAHJONG_E", "%p Mahjong E", seq(key(ITEM_ID_E)));
    typelist.emplace_back(IPT_MAHJONG_F, IPG_PLAYER1, 0, "P1_MAHJONG_F", "%p Mahjong F", seq(key(ITEM_ID_F)));
    typelist.emplace_back(IPT_MAHJONG_G, IPG_PLAYER1, 0, "P1_MAHJONG_G", "%p Mahjong G", seq(key(ITEM_ID_G)));
    typelist.emplace_back(IPT_MAHJONG_H, IPG_PLAYER1, 0, "P1_MAHJONG_H", "%p Mahjong H", seq(key(ITEM_ID_H)));
    typelist.emplace_back(IPT_MAHJONG_I, IPG_PLAYER1, 0, "P1_MAHJONG_I", "%p Mahjong I", seq(key(ITEM_ID_I)));
    typelist.emplace_back(IPT_MAHJONG_J, IPG_PLAYER1, 0, "P1_MAHJONG_J", "%p Mahjong J", seq(key(ITEM_ID_J)));
    typelist.emplace_back(IPT_MAHJONG_K, IPG_PLAYER1, 0, "P1_MAHJONG_K", "%p Mahjong K", seq(key(ITEM_ID_K)));
    typelist.emplace_back(IPT_MAHJONG_L, IPG_PLAYER1, 0, "P1_MAHJONG_L", "%p Mahjong L", seq(key(ITEM_ID_L)));
    typelist.emplace_back(IPT_MAHJONG_M, IPG_PLAYER1, 0, "P1_MAHJONG_M", "%p Mahjong M", seq(key(ITEM_ID_M)));
    typelist.emplace_back(IPT_MAHJONG_N, IPG_PLAYER1, 0, "P1_MAHJONG_N", "%p Mahjong N", seq(key(ITEM_ID_N)));
    typelist.emplace_back(IPT_MAHJONG_O, IPG_PLAYER1, 0, "P1_MAHJONG_O", "%p Mahjong O", seq(key(ITEM_ID_O)));
    // The one letter whose key differs from its name. The P key of the first keyboard is the
    // default of UI_PAUSE, so with ITEM_ID_P here a single press would match both this panel
    // button and the pause command. The colon key has no other role in the table.
    typelist.emplace_back(IPT_MAHJONG_P, IPG_PLAYER1, 0, "P1_MAHJONG_P", "%p Mahjong P", seq(key(ITEM_ID_COLON)));
    typelist.emplace_back(IPT_MAHJONG_Q, IPG_PLAYER1, 0, "P1_MAHJONG_Q", "%p Mahjong Q", seq(key(ITEM_ID_Q)));
    // Kan, pon, chi, reach and ron take left Control, left Alt, Space, left Shift and Z. These are
    // the keys of player 1's buttons 1 to 5 in the same order, so changing the button defaults
    // would end that correspondence unless these rows change with them.
    typelist.emplace_back(IPT_MAHJONG_KAN, IPG_PLAYER1, 0, "P1_MAHJONG_KAN", "%p Mahjong Kan",
                          seq(key(ITEM_ID_LCONTROL)));
    typelist.emplace_back(IPT_MAHJONG_PON, IPG_PLAYER1, 0, "P1_MAHJONG_PON", "%p Mahjong Pon", seq(key(ITEM_ID_LALT)));
    typelist.emplace_back(IPT_MAHJONG_CHI, IPG_PLAYER1, 0, "P1_MAHJONG_CHI", "%p Mahjong Chi", seq(key(ITEM_ID_SPACE)));
    typelist.emplace_back(IPT_MAHJONG_REACH, IPG_PLAYER1, 0, "P1_MAHJONG_REACH", "%p Mahjong Reach",
                          seq(key(ITEM_ID_LSHIFT)));
    typelist.emplace_back(IPT_MAHJONG_RON, IPG_PLAYER1, 0, "P1_MAHJONG_RON", "%p Mahjong Ron", seq(key(ITEM_ID_Z)));
    typelist.emplace_back(IPT_MAHJONG_FLIP_FLOP, IPG_PLAYER1, 0, "P1_MAHJONG_FLIP_FLOP", "%p Mahjong Flip Flop",
                          seq(key(ITEM_ID_Y)));
    // The 3 key is shared with START3, P3_START and GAMBLE_D_UP. Each is a separate type, so what
    // a press does depends on which of them the running machine reads.
    typelist.emplace_back(IPT_MAHJONG_BET, IPG_PLAYER1, 0, "P1_MAHJONG_BET", "%p Mahjong Bet", seq(key(ITEM_ID_3)));
    // Right Control forms the UI_RELEASE_POINTER chord together with right Alt, which is the last
    // chance key three rows further on in the panel's second half. Holding both panel buttons on
    // the first keyboard therefore also matches that user interface command.
    typelist.emplace_back(IPT_MAHJONG_SCORE, IPG_PLAYER1, 0, "P1_MAHJONG_SCORE", "%p Mahjong Take Score",
                          seq(key(ITEM_ID_RCONTROL)));
    typelist.emplace_back(IPT_MAHJONG_DOUBLE_UP, IPG_PLAYER1, 0, "P1_MAHJONG_DOUBLE_UP", "%p Mahjong Double Up",
                          seq(key(ITEM_ID_RSHIFT)));
    // Enter is a default of UI_SELECT and of player 3's button 3, and Backspace in the next row is
    // that of BILL1. The rows state what each control answers to and settle nothing between them.
    typelist.emplace_back(IPT_MAHJONG_BIG, IPG_PLAYER1, 0, "P1_MAHJONG_BIG", "%p Mahjong Big", seq(key(ITEM_ID_ENTER)));
    typelist.emplace_back(IPT_MAHJONG_SMALL, IPG_PLAYER1, 0, "P1_MAHJONG_SMALL", "%p Mahjong Small",
                          seq(key(ITEM_ID_BACKSPACE)));
    typelist.emplace_back(IPT_MAHJONG_LAST_CHANCE, IPG_PLAYER1, 0, "P1_MAHJONG_LAST_CHANCE", "%p Mahjong Last Chance",
                          seq(key(ITEM_ID_RALT)));
}

// Ten rows on the keyboard alone. The name shows a letter and a number for the same button, A/1 to
// H/8, and the key follows the letter. The whole set of keys, A to H with M and N, is contained in
// the mahjong panel's, so pressing A on the first keyboard matches both MAHJONG_A and HANAFUDA_A.
void emplace_core_types_p1_hanafuda(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_HANAFUDA_A, IPG_PLAYER1, 0, "P1_HANAFUDA_A", "%p Hanafuda A/1", seq(key(ITEM_ID_A)));
    typelist.emplace_back(IPT_HANAFUDA_B, IPG_PLAYER1, 0, "P1_HANAFUDA_B", "%p Hanafuda B/2", seq(key(ITEM_ID_B)));
    typelist.emplace_back(IPT_HANAFUDA_C, IPG_PLAYER1, 0, "P1_HANAFUDA_C", "%p Hanafuda C/3", seq(key(ITEM_ID_C)));
    typelist.emplace_back(IPT_HANAFUDA_D, IPG_PLAYER1, 0, "P1_HANAFUDA_D", "%p Hanafuda D/4", seq(key(ITEM_ID_D)));
    typelist.emplace_back(IPT_HANAFUDA_E, IPG_PLAYER1, 0, "P1_HANAFUDA_E", "%p Hanafuda E/5", seq(key(ITEM_ID_E)));
    typelist.emplace_back(IPT_HANAFUDA_F, IPG_PLAYER1, 0, "P1_HANAFUDA_F", "%p Hanafuda F/6", seq(key(ITEM_ID_F)));
    typelist.emplace_back(IPT_HANAFUDA_G, IPG_PLAYER1, 0, "P1_HANAFUDA_G", "%p Hanafuda G/7", seq(key(ITEM_ID_G)));
    typelist.emplace_back(IPT_HANAFUDA_H, IPG_PLAYER1, 0, "P1_HANAFUDA_H", "%p Hanafuda H/8", seq(key(ITEM_ID_H)));
    // Yes is on M and no is on N. The initial letter holds for no but not for yes: the Y key
    // belongs to the mahjong flip flop.
    typelist.emplace_back(IPT_HANAFUDA_YES, IPG_PLAYER1, 0, "P1_HANAFUDA_YES", "%p Hanafuda Yes", seq(key(ITEM_ID_M)));
    typelist.emplace_back(IPT_HANAFUDA_NO, IPG_PLAYER1, 0, "P1_HANAFUDA_NO", "%p Hanafuda No", seq(key(ITEM_ID_N)));
}

// Fourteen gambling controls, each with one key and no joystick alternative; the fourteen keys
// differ from one another. They are filed under IPG_PLAYER1 with tokens starting P1_, yet their
// names lack %p and no other player has a copy. A second gambling panel would need types or rows
// that do not exist here.
void emplace_core_types_gamble(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_GAMBLE_KEYIN, IPG_PLAYER1, 0, "P1_GAMBLE_KEYIN", "Key In", seq(key(ITEM_ID_Q)));
    typelist.emplace_back(IPT_GAMBLE_KEYOUT, IPG_PLAYER1, 0, "P1_GAMBLE_KEYOUT", "Key Out", seq(key(ITEM_ID_W)));
    // The display name "Service" is also that of the plain IPT_SERVICE row, so the token,
    // P1_GAMBLE_SERVICE against SERVICE, is what tells them apart. The key 9 is the default of
    // SERVICE1, and 0 in the next row that of SERVICE2.
    typelist.emplace_back(IPT_GAMBLE_SERVICE, IPG_PLAYER1, 0, "P1_GAMBLE_SERVICE", "Service", seq(key(ITEM_ID_9)));
    typelist.emplace_back(IPT_GAMBLE_BOOK, IPG_PLAYER1, 0, "P1_GAMBLE_BOOK", "Book-Keeping", seq(key(ITEM_ID_0)));
    typelist.emplace_back(IPT_GAMBLE_DOOR, IPG_PLAYER1, 0, "P1_GAMBLE_DOOR", "Door", seq(key(ITEM_ID_O)));
    typelist.emplace_back(IPT_GAMBLE_PAYOUT, IPG_PLAYER1, 0, "P1_GAMBLE_PAYOUT", "Payout", seq(key(ITEM_ID_I)));
    typelist.emplace_back(IPT_GAMBLE_BET, IPG_PLAYER1, 0, "P1_GAMBLE_BET", "Bet", seq(key(ITEM_ID_M)));
    // Deal on 2, take on 4 and double up on 3 use the digits of START2, START4 and START3. A
    // machine that offers a gambling panel and several start buttons has both pressed by one key
    // until one of them is changed.
    typelist.emplace_back(IPT_GAMBLE_DEAL, IPG_PLAYER1, 0, "P1_GAMBLE_DEAL", "Deal", seq(key(ITEM_ID_2)));
    typelist.emplace_back(IPT_GAMBLE_STAND, IPG_PLAYER1, 0, "P1_GAMBLE_STAND", "Stand", seq(key(ITEM_ID_L)));
    typelist.emplace_back(IPT_GAMBLE_TAKE, IPG_PLAYER1, 0, "P1_GAMBLE_TAKE", "Take Score", seq(key(ITEM_ID_4)));
    typelist.emplace_back(IPT_GAMBLE_D_UP, IPG_PLAYER1, 0, "P1_GAMBLE_D_UP", "Double Up", seq(key(ITEM_ID_3)));
    typelist.emplace_back(IPT_GAMBLE_HALF, IPG_PLAYER1, 0, "P1_GAMBLE_HALF", "Half Gamble", seq(key(ITEM_ID_D)));
    // High and low sit on the neighbouring keys A and S, with half gamble beside them on D. These
    // three are player 2's buttons 1 and 2 and its left direction in the standard controls.
    typelist.emplace_back(IPT_GAMBLE_HIGH, IPG_PLAYER1, 0, "P1_GAMBLE_HIGH", "High", seq(key(ITEM_ID_A)));
    typelist.emplace_back(IPT_GAMBLE_LOW, IPG_PLAYER1, 0, "P1_GAMBLE_LOW", "Low", seq(key(ITEM_ID_S)));
}

// Six rows on the adjacent keys Z, X, C, V, B and N, so the holds lie in card order from left to
// right. They are the keys of player 1's buttons 5 to 10: hold n falls on the key of button n + 4,
// for example hold 3 and button 7 both on C.
void emplace_core_types_poker(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_POKER_HOLD1, IPG_PLAYER1, 0, "P1_POKER_HOLD1", "Hold 1", seq(key(ITEM_ID_Z)));
    typelist.emplace_back(IPT_POKER_HOLD2, IPG_PLAYER1, 0, "P1_POKER_HOLD2", "Hold 2", seq(key(ITEM_ID_X)));
    typelist.emplace_back(IPT_POKER_HOLD3, IPG_PLAYER1, 0, "P1_POKER_HOLD3", "Hold 3", seq(key(ITEM_ID_C)));
    typelist.emplace_back(IPT_POKER_HOLD4, IPG_PLAYER1, 0, "P1_POKER_HOLD4", "Hold 4", seq(key(ITEM_ID_V)));
    typelist.emplace_back(IPT_POKER_HOLD5, IPG_PLAYER1, 0, "P1_POKER_HOLD5", "Hold 5", seq(key(ITEM_ID_B)));
    // N continues the run after the fifth hold on B. It is also the key of the mahjong letter N
    // and of the hanafuda no.
    typelist.emplace_back(IPT_POKER_CANCEL, IPG_PLAYER1, 0, "P1_POKER_CANCEL", "Cancel", seq(key(ITEM_ID_N)));
}

// Reel stops 1 to 4 take X, C, V and B, one key to the right of the poker hold with the same
// number: hold 1 is on Z, stop 1 on X. That leaves Z, the leftmost key, for stopping the reels
// together, although its row comes last. There are stops for four reels and no more.
void emplace_core_types_slot(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_SLOT_STOP1, IPG_PLAYER1, 0, "P1_SLOT_STOP1", "Stop Reel 1", seq(key(ITEM_ID_X)));
    typelist.emplace_back(IPT_SLOT_STOP2, IPG_PLAYER1, 0, "P1_SLOT_STOP2", "Stop Reel 2", seq(key(ITEM_ID_C)));
    typelist.emplace_back(IPT_SLOT_STOP3, IPG_PLAYER1, 0, "P1_SLOT_STOP3", "Stop Reel 3", seq(key(ITEM_ID_V)));
    typelist.emplace_back(IPT_SLOT_STOP4, IPG_PLAYER1, 0, "P1_SLOT_STOP4", "Stop Reel 4", seq(key(ITEM_ID_B)));
    typelist.emplace_back(IPT_SLOT_STOP_ALL, IPG_PLAYER1, 0, "P1_SLOT_STOP_ALL", "Stop All Reels", seq(key(ITEM_ID_Z)));
}

// The same thirty controls as player 1 in the same order. The keys come from the left of the
// letter block: R, F, D and G steer, A, S, Q, W and E press buttons 1 to 5. They are not reserved
// for this player, since the panels and player 1's left stick use several of the same letters on
// the same keyboard.
void emplace_core_types_p2(std::vector<input_type_entry> &typelist)
{
    // The number 1 appears twice with two independent meanings: the player index of the row and,
    // inside code(), the second joystick. A row copied from player 1 with just the group and index
    // changed would leave player 2 listening to the first joystick.
    typelist.emplace_back(IPT_JOYSTICK_UP, IPG_PLAYER2, 1, "P2_JOYSTICK_UP", "%p Up",
                          seq(key(ITEM_ID_R), OR, code(JOY, 1, SWITCH, UP, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_DOWN, IPG_PLAYER2, 1, "P2_JOYSTICK_DOWN", "%p Down",
                          seq(key(ITEM_ID_F), OR, code(JOY, 1, SWITCH, DOWN, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_LEFT, IPG_PLAYER2, 1, "P2_JOYSTICK_LEFT", "%p Left",
                          seq(key(ITEM_ID_D), OR, code(JOY, 1, SWITCH, LEFT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_RIGHT, IPG_PLAYER2, 1, "P2_JOYSTICK_RIGHT", "%p Right",
                          seq(key(ITEM_ID_G), OR, code(JOY, 1, SWITCH, RIGHT, ITEM_ID_XAXIS)));
    // Unlike player 1, this player has no default for the separate right and left sticks: eight
    // rows in a run carry EMPTY. The controls are in the table but nothing presses them until a
    // sequence is assigned. Players 3 to 10 are the same in this respect.
    typelist.emplace_back(IPT_JOYSTICKRIGHT_UP, IPG_PLAYER2, 1, "P2_JOYSTICKRIGHT_UP", "%p Right Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_DOWN, IPG_PLAYER2, 1, "P2_JOYSTICKRIGHT_DOWN", "%p Right Stick/Down",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_LEFT, IPG_PLAYER2, 1, "P2_JOYSTICKRIGHT_LEFT", "%p Right Stick/Left",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_RIGHT, IPG_PLAYER2, 1, "P2_JOYSTICKRIGHT_RIGHT", "%p Right Stick/Right",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_UP, IPG_PLAYER2, 1, "P2_JOYSTICKLEFT_UP", "%p Left Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_DOWN, IPG_PLAYER2, 1, "P2_JOYSTICKLEFT_DOWN", "%p Left Stick/Down", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_LEFT, IPG_PLAYER2, 1, "P2_JOYSTICKLEFT_LEFT", "%p Left Stick/Left", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_RIGHT, IPG_PLAYER2, 1, "P2_JOYSTICKLEFT_RIGHT", "%p Left Stick/Right",
                          EMPTY);
    // The index 1 selects the second joystick, mouse and light gun, but the key stays on the first
    // keyboard because key() is called without a keyboard number. Players 1 to 4 share that
    // keyboard for their standard controls, in contrast to the mahjong panels.
    typelist.emplace_back(IPT_BUTTON1, IPG_PLAYER2, 1, "P2_BUTTON1", "%p Button 1",
                          seq(key(ITEM_ID_A), OR, code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON1), OR,
                              code(MOUSE, 1, SWITCH, NONE, ITEM_ID_BUTTON1), OR,
                              code(GUN, 1, SWITCH, NONE, ITEM_ID_BUTTON1)));
    // The mouse's second and third buttons are crossed here as they are for player 1:
    // ITEM_ID_BUTTON3 presses button 2 and ITEM_ID_BUTTON2 presses button 3.
    typelist.emplace_back(IPT_BUTTON2, IPG_PLAYER2, 1, "P2_BUTTON2", "%p Button 2",
                          seq(key(ITEM_ID_S), OR, code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON2), OR,
                              code(MOUSE, 1, SWITCH, NONE, ITEM_ID_BUTTON3), OR,
                              code(GUN, 1, SWITCH, NONE, ITEM_ID_BUTTON2)));
    // Q, W and E, the row above A and S, serve buttons 3 to 5. On the same keyboard Q and W are
    // also the key in and key out of the gambling panel.
    typelist.emplace_back(IPT_BUTTON3, IPG_PLAYER2, 1, "P2_BUTTON3", "%p Button 3",
                          seq(key(ITEM_ID_Q), OR, code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON3), OR,
                              code(MOUSE, 1, SWITCH, NONE, ITEM_ID_BUTTON2)));
    typelist.emplace_back(IPT_BUTTON4, IPG_PLAYER2, 1, "P2_BUTTON4", "%p Button 4",
                          seq(key(ITEM_ID_W), OR, code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON4)));
    typelist.emplace_back(IPT_BUTTON5, IPG_PLAYER2, 1, "P2_BUTTON5", "%p Button 5",
                          seq(key(ITEM_ID_E), OR, code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON5)));
    // The keys stop at button 5, and buttons 6 to 16 come from the second joystick alone. The
    // number of buttons with a key shrinks along the players: fifteen for player 1, five for
    // player 2, three each for players 3 and 4 and none from player 5 on.
    typelist.emplace_back(IPT_BUTTON6, IPG_PLAYER2, 1, "P2_BUTTON6", "%p Button 6",
                          seq(code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON6)));
    typelist.emplace_back(IPT_BUTTON7, IPG_PLAYER2, 1, "P2_BUTTON7", "%p Button 7",
                          seq(code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON7)));
    typelist.emplace_back(IPT_BUTTON8, IPG_PLAYER2, 1, "P2_BUTTON8", "%p Button 8",
                          seq(code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON8)));
    typelist.emplace_back(IPT_BUTTON9, IPG_PLAYER2, 1, "P2_BUTTON9", "%p Button 9",
                          seq(code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON9)));
    typelist.emplace_back(IPT_BUTTON10, IPG_PLAYER2, 1, "P2_BUTTON10", "%p Button 10",
                          seq(code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON10)));
    typelist.emplace_back(IPT_BUTTON11, IPG_PLAYER2, 1, "P2_BUTTON11", "%p Button 11",
                          seq(code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON11)));
    typelist.emplace_back(IPT_BUTTON12, IPG_PLAYER2, 1, "P2_BUTTON12", "%p Button 12",
                          seq(code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON12)));
    typelist.emplace_back(IPT_BUTTON13, IPG_PLAYER2, 1, "P2_BUTTON13", "%p Button 13",
                          seq(code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON13)));
    typelist.emplace_back(IPT_BUTTON14, IPG_PLAYER2, 1, "P2_BUTTON14", "%p Button 14",
                          seq(code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON14)));
    typelist.emplace_back(IPT_BUTTON15, IPG_PLAYER2, 1, "P2_BUTTON15", "%p Button 15",
                          seq(code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON15)));
    typelist.emplace_back(IPT_BUTTON16, IPG_PLAYER2, 1, "P2_BUTTON16", "%p Button 16",
                          seq(code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON16)));
    // START2 has this same sequence, the 2 key or start on the second joystick, but under another
    // type, in IPG_OTHER and with player index 0. Changing the default in one place does not
    // change the other.
    typelist.emplace_back(IPT_START, IPG_PLAYER2, 1, "P2_START", "%p Start",
                          seq(key(ITEM_ID_2), OR, code(JOY, 1, SWITCH, NONE, ITEM_ID_START)));
    typelist.emplace_back(IPT_SELECT, IPG_PLAYER2, 1, "P2_SELECT", "%p Select",
                          seq(key(ITEM_ID_6), OR, code(JOY, 1, SWITCH, NONE, ITEM_ID_SELECT)));
}

// Repeats player 1's panel key for key on the second keyboard. The 1 passed to key() is what keeps
// the panels apart: without it key() falls back to keyboard 0 and the row would answer to player
// 1's keys, with nothing to show the slip at compile time.
void emplace_core_types_p2_mahjong(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_MAHJONG_A, IPG_PLAYER2, 1, "P2_MAHJONG_A", "%p Mahjong A", seq(key(ITEM_ID_A, 1)));
    typelist.emplace_back(IPT_MAHJONG_B, IPG_PLAYER2, 1, "P2_MAHJONG_B", "%p Mahjong B", seq(key(ITEM_ID_B, 1)));
    typelist.emplace_back(IPT_MAHJONG_C, IPG_PLAYER2, 1, "P2_MAHJONG_C", "%p Mahjong C", seq(key(ITEM_ID_C, 1)));
    typelist.emplace_back(IPT_MAHJONG_D, IPG_PLAYER2, 1, "P2_MAHJONG_D", "%p Mahjong D", seq(key(ITEM_ID_D, 1)));
    typelist.emplace_back(IPT_MAHJONG_E, IPG_PLAYER2, 1, "P2_MAHJONG_E", "%p Mahjong E", seq(key(ITEM_ID_E, 1)));
    typelist.emplace_back(IPT_MAHJONG_F, IPG_PLAYER2, 1, "P2_MAHJONG_F", "%p Mahjong F", seq(key(ITEM_ID_F, 1)));
    typelist.emplace_back(IPT_MAHJONG_G, IPG_PLAYER2, 1, "P2_MAHJONG_G", "%p Mahjong G", seq(key(ITEM_ID_G, 1)));
    typelist.emplace_back(IPT_MAHJONG_H, IPG_PLAYER2, 1, "P2_MAHJONG_H", "%p Mahjong H", seq(key(ITEM_ID_H, 1)));
    typelist.emplace_back(IPT_MAHJONG_I, IPG_PLAYER2, 1, "P2_MAHJONG_I", "%p Mahjong I", seq(key(ITEM_ID_I, 1)));
    typelist.emplace_back(IPT_MAHJONG_J, IPG_PLAYER2, 1, "P2_MAHJONG_J", "%p Mahjong J", seq(key(ITEM_ID_J, 1)));
    typelist.emplace_back(IPT_MAHJONG_K, IPG_PLAYER2, 1, "P2_MAHJONG_K", "%p Mahjong K", seq(key(ITEM_ID_K, 1)));
    typelist.emplace_back(IPT_MAHJONG_L, IPG_PLAYER2, 1, "P2_MAHJONG_L", "%p Mahjong L", seq(key(ITEM_ID_L, 1)));
    typelist.emplace_back(IPT_MAHJONG_M, IPG_PLAYER2, 1, "P2_MAHJONG_M", "%p Mahjong M", seq(key(ITEM_ID_M, 1)));
    typelist.emplace_back(IPT_MAHJONG_N, IPG_PLAYER2, 1, "P2_MAHJONG_N", "%p Mahjong N", seq(key(ITEM_ID_N, 1)));
    typelist.emplace_back(IPT_MAHJONG_O, IPG_PLAYER2, 1, "P2_MAHJONG_O", "%p Mahjong O", seq(key(ITEM_ID_O, 1)));
    // Colon stands for the letter P on this panel too. The overlap with UI_PAUSE would not arise
    // here, as that command reads the first keyboard, but the four panels hold to one layout, and
    // a player can move between keyboards without relearning it.
    typelist.emplace_back(IPT_MAHJONG_P, IPG_PLAYER2, 1, "P2_MAHJONG_P", "%p Mahjong P", seq(key(ITEM_ID_COLON, 1)));
    typelist.emplace_back(IPT_MAHJONG_Q, IPG_PLAYER2, 1, "P2_MAHJONG_Q", "%p Mahjong Q", seq(key(ITEM_ID_Q, 1)));
    typelist.emplace_back(IPT_MAHJONG_KAN, IPG_PLAYER2, 1, "P2_MAHJONG_KAN", "%p Mahjong Kan",
                          seq(key(ITEM_ID_LCONTROL, 1)));
    typelist.emplace_back(IPT_MAHJONG_PON, IPG_PLAYER2, 1, "P2_MAHJONG_PON", "%p Mahjong Pon",
                          seq(key(ITEM_ID_LALT, 1)));
    typelist.emplace_back(IPT_MAHJONG_CHI, IPG_PLAYER2, 1, "P2_MAHJONG_CHI", "%p Mahjong Chi",
                          seq(key(ITEM_ID_SPACE, 1)));
    typelist.emplace_back(IPT_MAHJONG_REACH, IPG_PLAYER2, 1, "P2_MAHJONG_REACH", "%p Mahjong Reach",
                          seq(key(ITEM_ID_LSHIFT, 1)));
    typelist.emplace_back(IPT_MAHJONG_RON, IPG_PLAYER2, 1, "P2_MAHJONG_RON", "%p Mahjong Ron", seq(key(ITEM_ID_Z, 1)));
    typelist.emplace_back(IPT_MAHJONG_FLIP_FLOP, IPG_PLAYER2, 1, "P2_MAHJONG_FLIP_FLOP", "%p Mahjong Flip Flop",
                          seq(key(ITEM_ID_Y, 1)));
    typelist.emplace_back(IPT_MAHJONG_BET, IPG_PLAYER2, 1, "P2_MAHJONG_BET", "%p Mahjong Bet", seq(key(ITEM_ID_3, 1)));
    // Right Control here and right Alt on the last row of the panel belong to the second keyboard.
    // The UI_RELEASE_POINTER chord reads the first, so this player can hold both buttons without
    // matching it, which player 1 cannot.
    typelist.emplace_back(IPT_MAHJONG_SCORE, IPG_PLAYER2, 1, "P2_MAHJONG_SCORE", "%p Mahjong Take Score",
                          seq(key(ITEM_ID_RCONTROL, 1)));
    typelist.emplace_back(IPT_MAHJONG_DOUBLE_UP, IPG_PLAYER2, 1, "P2_MAHJONG_DOUBLE_UP", "%p Mahjong Double Up",
                          seq(key(ITEM_ID_RSHIFT, 1)));
    typelist.emplace_back(IPT_MAHJONG_BIG, IPG_PLAYER2, 1, "P2_MAHJONG_BIG", "%p Mahjong Big",
                          seq(key(ITEM_ID_ENTER, 1)));
    typelist.emplace_back(IPT_MAHJONG_SMALL, IPG_PLAYER2, 1, "P2_MAHJONG_SMALL", "%p Mahjong Small",
                          seq(key(ITEM_ID_BACKSPACE, 1)));
    typelist.emplace_back(IPT_MAHJONG_LAST_CHANCE, IPG_PLAYER2, 1, "P2_MAHJONG_LAST_CHANCE", "%p Mahjong Last Chance",
                          seq(key(ITEM_ID_RALT, 1)));
}

// The second and last hanafuda panel; mahjong has four. The keys are player 1's ten on the second
// keyboard, where they coincide with the lettered buttons of player 2's mahjong panel in the same
// way.
void emplace_core_types_p2_hanafuda(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_HANAFUDA_A, IPG_PLAYER2, 1, "P2_HANAFUDA_A", "%p Hanafuda A/1", seq(key(ITEM_ID_A, 1)));
    typelist.emplace_back(IPT_HANAFUDA_B, IPG_PLAYER2, 1, "P2_HANAFUDA_B", "%p Hanafuda B/2", seq(key(ITEM_ID_B, 1)));
    typelist.emplace_back(IPT_HANAFUDA_C, IPG_PLAYER2, 1, "P2_HANAFUDA_C", "%p Hanafuda C/3", seq(key(ITEM_ID_C, 1)));
    typelist.emplace_back(IPT_HANAFUDA_D, IPG_PLAYER2, 1, "P2_HANAFUDA_D", "%p Hanafuda D/4", seq(key(ITEM_ID_D, 1)));
    typelist.emplace_back(IPT_HANAFUDA_E, IPG_PLAYER2, 1, "P2_HANAFUDA_E", "%p Hanafuda E/5", seq(key(ITEM_ID_E, 1)));
    typelist.emplace_back(IPT_HANAFUDA_F, IPG_PLAYER2, 1, "P2_HANAFUDA_F", "%p Hanafuda F/6", seq(key(ITEM_ID_F, 1)));
    typelist.emplace_back(IPT_HANAFUDA_G, IPG_PLAYER2, 1, "P2_HANAFUDA_G", "%p Hanafuda G/7", seq(key(ITEM_ID_G, 1)));
    typelist.emplace_back(IPT_HANAFUDA_H, IPG_PLAYER2, 1, "P2_HANAFUDA_H", "%p Hanafuda H/8", seq(key(ITEM_ID_H, 1)));
    typelist.emplace_back(IPT_HANAFUDA_YES, IPG_PLAYER2, 1, "P2_HANAFUDA_YES", "%p Hanafuda Yes",
                          seq(key(ITEM_ID_M, 1)));
    typelist.emplace_back(IPT_HANAFUDA_NO, IPG_PLAYER2, 1, "P2_HANAFUDA_NO", "%p Hanafuda No", seq(key(ITEM_ID_N, 1)));
}

// Player 3's keys are on the right of the keyboard: I, K, J and L steer, and right Control, right
// Shift and Enter press the first three buttons. The steering keys double as player 1's right
// stick, so a machine with twin sticks for player 1 and a third player has the two meet on them.
void emplace_core_types_p3(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_JOYSTICK_UP, IPG_PLAYER3, 2, "P3_JOYSTICK_UP", "%p Up",
                          seq(key(ITEM_ID_I), OR, code(JOY, 2, SWITCH, UP, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_DOWN, IPG_PLAYER3, 2, "P3_JOYSTICK_DOWN", "%p Down",
                          seq(key(ITEM_ID_K), OR, code(JOY, 2, SWITCH, DOWN, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_LEFT, IPG_PLAYER3, 2, "P3_JOYSTICK_LEFT", "%p Left",
                          seq(key(ITEM_ID_J), OR, code(JOY, 2, SWITCH, LEFT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_RIGHT, IPG_PLAYER3, 2, "P3_JOYSTICK_RIGHT", "%p Right",
                          seq(key(ITEM_ID_L), OR, code(JOY, 2, SWITCH, RIGHT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICKRIGHT_UP, IPG_PLAYER3, 2, "P3_JOYSTICKRIGHT_UP", "%p Right Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_DOWN, IPG_PLAYER3, 2, "P3_JOYSTICKRIGHT_DOWN", "%p Right Stick/Down",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_LEFT, IPG_PLAYER3, 2, "P3_JOYSTICKRIGHT_LEFT", "%p Right Stick/Left",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_RIGHT, IPG_PLAYER3, 2, "P3_JOYSTICKRIGHT_RIGHT", "%p Right Stick/Right",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_UP, IPG_PLAYER3, 2, "P3_JOYSTICKLEFT_UP", "%p Left Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_DOWN, IPG_PLAYER3, 2, "P3_JOYSTICKLEFT_DOWN", "%p Left Stick/Down", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_LEFT, IPG_PLAYER3, 2, "P3_JOYSTICKLEFT_LEFT", "%p Left Stick/Left", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_RIGHT, IPG_PLAYER3, 2, "P3_JOYSTICKLEFT_RIGHT", "%p Left Stick/Right",
                          EMPTY);
    // No mouse alternative from this player on, although the analog builders do read a third mouse
    // with index 2. The light gun, also with index 2, is still there for the first two buttons.
    typelist.emplace_back(IPT_BUTTON1, IPG_PLAYER3, 2, "P3_BUTTON1", "%p Button 1",
                          seq(key(ITEM_ID_RCONTROL), OR, code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON1), OR,
                              code(GUN, 2, SWITCH, NONE, ITEM_ID_BUTTON1)));
    typelist.emplace_back(IPT_BUTTON2, IPG_PLAYER3, 2, "P3_BUTTON2", "%p Button 2",
                          seq(key(ITEM_ID_RSHIFT), OR, code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON2), OR,
                              code(GUN, 2, SWITCH, NONE, ITEM_ID_BUTTON2)));
    // Enter is also an alternative of UI_SELECT, so in a menu this default and the selection
    // command match together. The gun has dropped out by this row, as it does after button 2 for
    // players 1 and 2.
    typelist.emplace_back(IPT_BUTTON3, IPG_PLAYER3, 2, "P3_BUTTON3", "%p Button 3",
                          seq(key(ITEM_ID_ENTER), OR, code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON3)));
    // Joystick alone from button 4 onward. The item number follows the row number, so button 9
    // reads ITEM_ID_BUTTON9 of the third joystick; the crossing seen with the mouse does not apply
    // to pads.
    typelist.emplace_back(IPT_BUTTON4, IPG_PLAYER3, 2, "P3_BUTTON4", "%p Button 4",
                          seq(code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON4)));
    typelist.emplace_back(IPT_BUTTON5, IPG_PLAYER3, 2, "P3_BUTTON5", "%p Button 5",
                          seq(code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON5)));
    typelist.emplace_back(IPT_BUTTON6, IPG_PLAYER3, 2, "P3_BUTTON6", "%p Button 6",
                          seq(code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON6)));
    typelist.emplace_back(IPT_BUTTON7, IPG_PLAYER3, 2, "P3_BUTTON7", "%p Button 7",
                          seq(code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON7)));
    typelist.emplace_back(IPT_BUTTON8, IPG_PLAYER3, 2, "P3_BUTTON8", "%p Button 8",
                          seq(code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON8)));
    typelist.emplace_back(IPT_BUTTON9, IPG_PLAYER3, 2, "P3_BUTTON9", "%p Button 9",
                          seq(code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON9)));
    typelist.emplace_back(IPT_BUTTON10, IPG_PLAYER3, 2, "P3_BUTTON10", "%p Button 10",
                          seq(code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON10)));
    typelist.emplace_back(IPT_BUTTON11, IPG_PLAYER3, 2, "P3_BUTTON11", "%p Button 11",
                          seq(code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON11)));
    typelist.emplace_back(IPT_BUTTON12, IPG_PLAYER3, 2, "P3_BUTTON12", "%p Button 12",
                          seq(code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON12)));
    typelist.emplace_back(IPT_BUTTON13, IPG_PLAYER3, 2, "P3_BUTTON13", "%p Button 13",
                          seq(code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON13)));
    typelist.emplace_back(IPT_BUTTON14, IPG_PLAYER3, 2, "P3_BUTTON14", "%p Button 14",
                          seq(code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON14)));
    typelist.emplace_back(IPT_BUTTON15, IPG_PLAYER3, 2, "P3_BUTTON15", "%p Button 15",
                          seq(code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON15)));
    typelist.emplace_back(IPT_BUTTON16, IPG_PLAYER3, 2, "P3_BUTTON16", "%p Button 16",
                          seq(code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON16)));
    typelist.emplace_back(IPT_START, IPG_PLAYER3, 2, "P3_START", "%p Start",
                          seq(key(ITEM_ID_3), OR, code(JOY, 2, SWITCH, NONE, ITEM_ID_START)));
    // 7 is the select of player 3 by the rule of number plus 4, and COIN3 has the same default. On
    // a machine where coins and player selects both matter, one press counts for both.
    typelist.emplace_back(IPT_SELECT, IPG_PLAYER3, 2, "P3_SELECT", "%p Select",
                          seq(key(ITEM_ID_7), OR, code(JOY, 2, SWITCH, NONE, ITEM_ID_SELECT)));
}

// The third panel uses the number 2 both as player index and as keyboard. The two have to move
// together: a row for player 3 with key(..., 1) would take its input from player 2's keyboard
// while still being listed under player 3.
void emplace_core_types_p3_mahjong(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_MAHJONG_A, IPG_PLAYER3, 2, "P3_MAHJONG_A", "%p Mahjong A", seq(key(ITEM_ID_A, 2)));
    typelist.emplace_back(IPT_MAHJONG_B, IPG_PLAYER3, 2, "P3_MAHJONG_B", "%p Mahjong B", seq(key(ITEM_ID_B, 2)));
    typelist.emplace_back(IPT_MAHJONG_C, IPG_PLAYER3, 2, "P3_MAHJONG_C", "%p Mahjong C", seq(key(ITEM_ID_C, 2)));
    typelist.emplace_back(IPT_MAHJONG_D, IPG_PLAYER3, 2, "P3_MAHJONG_D", "%p Mahjong D", seq(key(ITEM_ID_D, 2)));
    typelist.emplace_back(IPT_MAHJONG_E, IPG_PLAYER3, 2, "P3_MAHJONG_E", "%p Mahjong E", seq(key(ITEM_ID_E, 2)));
    typelist.emplace_back(IPT_MAHJONG_F, IPG_PLAYER3, 2, "P3_MAHJONG_F", "%p Mahjong F", seq(key(ITEM_ID_F, 2)));
    typelist.emplace_back(IPT_MAHJONG_G, IPG_PLAYER3, 2, "P3_MAHJONG_G", "%p Mahjong G", seq(key(ITEM_ID_G, 2)));
    typelist.emplace_back(IPT_MAHJONG_H, IPG_PLAYER3, 2, "P3_MAHJONG_H", "%p Mahjong H", seq(key(ITEM_ID_H, 2)));
    typelist.emplace_back(IPT_MAHJONG_I, IPG_PLAYER3, 2, "P3_MAHJONG_I", "%p Mahjong I", seq(key(ITEM_ID_I, 2)));
    typelist.emplace_back(IPT_MAHJONG_J, IPG_PLAYER3, 2, "P3_MAHJONG_J", "%p Mahjong J", seq(key(ITEM_ID_J, 2)));
    typelist.emplace_back(IPT_MAHJONG_K, IPG_PLAYER3, 2, "P3_MAHJONG_K", "%p Mahjong K", seq(key(ITEM_ID_K, 2)));
    typelist.emplace_back(IPT_MAHJONG_L, IPG_PLAYER3, 2, "P3_MAHJONG_L", "%p Mahjong L", seq(key(ITEM_ID_L, 2)));
    typelist.emplace_back(IPT_MAHJONG_M, IPG_PLAYER3, 2, "P3_MAHJONG_M", "%p Mahjong M", seq(key(ITEM_ID_M, 2)));
    typelist.emplace_back(IPT_MAHJONG_N, IPG_PLAYER3, 2, "P3_MAHJONG_N", "%p Mahjong N", seq(key(ITEM_ID_N, 2)));
    typelist.emplace_back(IPT_MAHJONG_O, IPG_PLAYER3, 2, "P3_MAHJONG_O", "%p Mahjong O", seq(key(ITEM_ID_O, 2)));
    typelist.emplace_back(IPT_MAHJONG_P, IPG_PLAYER3, 2, "P3_MAHJONG_P", "%p Mahjong P", seq(key(ITEM_ID_COLON, 2)));
    typelist.emplace_back(IPT_MAHJONG_Q, IPG_PLAYER3, 2, "P3_MAHJONG_Q", "%p Mahjong Q", seq(key(ITEM_ID_Q, 2)));
    typelist.emplace_back(IPT_MAHJONG_KAN, IPG_PLAYER3, 2, "P3_MAHJONG_KAN", "%p Mahjong Kan",
                          seq(key(ITEM_ID_LCONTROL, 2)));
    typelist.emplace_back(IPT_MAHJONG_PON, IPG_PLAYER3, 2, "P3_MAHJONG_PON", "%p Mahjong Pon",
                          seq(key(ITEM_ID_LALT, 2)));
    typelist.emplace_back(IPT_MAHJONG_CHI, IPG_PLAYER3, 2, "P3_MAHJONG_CHI", "%p Mahjong Chi",
                          seq(key(ITEM_ID_SPACE, 2)));
    typelist.emplace_back(IPT_MAHJONG_REACH, IPG_PLAYER3, 2, "P3_MAHJONG_REACH", "%p Mahjong Reach",
                          seq(key(ITEM_ID_LSHIFT, 2)));
    typelist.emplace_back(IPT_MAHJONG_RON, IPG_PLAYER3, 2, "P3_MAHJONG_RON", "%p Mahjong Ron", seq(key(ITEM_ID_Z, 2)));
    typelist.emplace_back(IPT_MAHJONG_FLIP_FLOP, IPG_PLAYER3, 2, "P3_MAHJONG_FLIP_FLOP", "%p Mahjong Flip Flop",
                          seq(key(ITEM_ID_Y, 2)));
    typelist.emplace_back(IPT_MAHJONG_BET, IPG_PLAYER3, 2, "P3_MAHJONG_BET", "%p Mahjong Bet", seq(key(ITEM_ID_3, 2)));
    typelist.emplace_back(IPT_MAHJONG_SCORE, IPG_PLAYER3, 2, "P3_MAHJONG_SCORE", "%p Mahjong Take Score",
                          seq(key(ITEM_ID_RCONTROL, 2)));
    typelist.emplace_back(IPT_MAHJONG_DOUBLE_UP, IPG_PLAYER3, 2, "P3_MAHJONG_DOUBLE_UP", "%p Mahjong Double Up",
                          seq(key(ITEM_ID_RSHIFT, 2)));
    typelist.emplace_back(IPT_MAHJONG_BIG, IPG_PLAYER3, 2, "P3_MAHJONG_BIG", "%p Mahjong Big",
                          seq(key(ITEM_ID_ENTER, 2)));
    typelist.emplace_back(IPT_MAHJONG_SMALL, IPG_PLAYER3, 2, "P3_MAHJONG_SMALL", "%p Mahjong Small",
                          seq(key(ITEM_ID_BACKSPACE, 2)));
    typelist.emplace_back(IPT_MAHJONG_LAST_CHANCE, IPG_PLAYER3, 2, "P3_MAHJONG_LAST_CHANCE", "%p Mahjong Last Chance",
                          seq(key(ITEM_ID_RALT, 2)));
}

// Player 4 plays on the numeric keypad: 8, 2, 4 and 6 steer and 0, Del and Enter press the first
// three buttons. ITEM_ID_8_PAD and ITEM_ID_8 are different items, so the keypad's 8 for up and the
// digit row's 8 for select do not interfere. Writing one for the other still compiles.
void emplace_core_types_p4(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_JOYSTICK_UP, IPG_PLAYER4, 3, "P4_JOYSTICK_UP", "%p Up",
                          seq(key(ITEM_ID_8_PAD), OR, code(JOY, 3, SWITCH, UP, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_DOWN, IPG_PLAYER4, 3, "P4_JOYSTICK_DOWN", "%p Down",
                          seq(key(ITEM_ID_2_PAD), OR, code(JOY, 3, SWITCH, DOWN, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_LEFT, IPG_PLAYER4, 3, "P4_JOYSTICK_LEFT", "%p Left",
                          seq(key(ITEM_ID_4_PAD), OR, code(JOY, 3, SWITCH, LEFT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_RIGHT, IPG_PLAYER4, 3, "P4_JOYSTICK_RIGHT", "%p Right",
                          seq(key(ITEM_ID_6_PAD), OR, code(JOY, 3, SWITCH, RIGHT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICKRIGHT_UP, IPG_PLAYER4, 3, "P4_JOYSTICKRIGHT_UP", "%p Right Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_DOWN, IPG_PLAYER4, 3, "P4_JOYSTICKRIGHT_DOWN", "%p Right Stick/Down",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_LEFT, IPG_PLAYER4, 3, "P4_JOYSTICKRIGHT_LEFT", "%p Right Stick/Left",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_RIGHT, IPG_PLAYER4, 3, "P4_JOYSTICKRIGHT_RIGHT", "%p Right Stick/Right",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_UP, IPG_PLAYER4, 3, "P4_JOYSTICKLEFT_UP", "%p Left Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_DOWN, IPG_PLAYER4, 3, "P4_JOYSTICKLEFT_DOWN", "%p Left Stick/Down", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_LEFT, IPG_PLAYER4, 3, "P4_JOYSTICKLEFT_LEFT", "%p Left Stick/Left", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_RIGHT, IPG_PLAYER4, 3, "P4_JOYSTICKLEFT_RIGHT", "%p Left Stick/Right",
                          EMPTY);
    // Neither mouse nor gun takes part in this player's buttons, which leaves a key or the fourth
    // joystick. The lightgun builders nevertheless give player 4 a gun axis, so aiming with the
    // gun and firing with keypad 0 or a pad is what the defaults amount to.
    typelist.emplace_back(IPT_BUTTON1, IPG_PLAYER4, 3, "P4_BUTTON1", "%p Button 1",
                          seq(key(ITEM_ID_0_PAD), OR, code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON1)));
    typelist.emplace_back(IPT_BUTTON2, IPG_PLAYER4, 3, "P4_BUTTON2", "%p Button 2",
                          seq(key(ITEM_ID_DEL_PAD), OR, code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON2)));
    // Keypad Enter is one of the alternatives of UI_SELECT as well. There it counts even with Alt
    // held, since the exclusion of Alt applies to the main Enter key alone.
    typelist.emplace_back(IPT_BUTTON3, IPG_PLAYER4, 3, "P4_BUTTON3", "%p Button 3",
                          seq(key(ITEM_ID_ENTER_PAD), OR, code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON3)));
    // The fourth joystick is the only source from here to button 16, as the keypad keys end with
    // button 3.
    typelist.emplace_back(IPT_BUTTON4, IPG_PLAYER4, 3, "P4_BUTTON4", "%p Button 4",
                          seq(code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON4)));
    typelist.emplace_back(IPT_BUTTON5, IPG_PLAYER4, 3, "P4_BUTTON5", "%p Button 5",
                          seq(code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON5)));
    typelist.emplace_back(IPT_BUTTON6, IPG_PLAYER4, 3, "P4_BUTTON6", "%p Button 6",
                          seq(code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON6)));
    typelist.emplace_back(IPT_BUTTON7, IPG_PLAYER4, 3, "P4_BUTTON7", "%p Button 7",
                          seq(code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON7)));
    typelist.emplace_back(IPT_BUTTON8, IPG_PLAYER4, 3, "P4_BUTTON8", "%p Button 8",
                          seq(code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON8)));
    typelist.emplace_back(IPT_BUTTON9, IPG_PLAYER4, 3, "P4_BUTTON9", "%p Button 9",
                          seq(code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON9)));
    typelist.emplace_back(IPT_BUTTON10, IPG_PLAYER4, 3, "P4_BUTTON10", "%p Button 10",
                          seq(code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON10)));
    typelist.emplace_back(IPT_BUTTON11, IPG_PLAYER4, 3, "P4_BUTTON11", "%p Button 11",
                          seq(code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON11)));
    typelist.emplace_back(IPT_BUTTON12, IPG_PLAYER4, 3, "P4_BUTTON12", "%p Button 12",
                          seq(code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON12)));
    typelist.emplace_back(IPT_BUTTON13, IPG_PLAYER4, 3, "P4_BUTTON13", "%p Button 13",
                          seq(code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON13)));
    typelist.emplace_back(IPT_BUTTON14, IPG_PLAYER4, 3, "P4_BUTTON14", "%p Button 14",
                          seq(code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON14)));
    typelist.emplace_back(IPT_BUTTON15, IPG_PLAYER4, 3, "P4_BUTTON15", "%p Button 15",
                          seq(code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON15)));
    typelist.emplace_back(IPT_BUTTON16, IPG_PLAYER4, 3, "P4_BUTTON16", "%p Button 16",
                          seq(code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON16)));
    // Player 4 takes the last pair of the digit pattern, 4 and 8. With that, the digits 1 to 8 are
    // spoken for by starts and selects, and 9 and 0 serve SERVICE1 and SERVICE2, so no digit is
    // free for the start of a fifth player.
    typelist.emplace_back(IPT_START, IPG_PLAYER4, 3, "P4_START", "%p Start",
                          seq(key(ITEM_ID_4), OR, code(JOY, 3, SWITCH, NONE, ITEM_ID_START)));
    typelist.emplace_back(IPT_SELECT, IPG_PLAYER4, 3, "P4_SELECT", "%p Select",
                          seq(key(ITEM_ID_8), OR, code(JOY, 3, SWITCH, NONE, ITEM_ID_SELECT)));
}

// The last mahjong panel, on the fourth keyboard, index 3. Four panels of twenty-nine rows make
// 116 mahjong rows in the table; a change of layout has to be made four times to keep them alike.
void emplace_core_types_p4_mahjong(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_MAHJONG_A, IPG_PLAYER4, 3, "P4_MAHJONG_A", "%p Mahjong A", seq(key(ITEM_ID_A, 3)));
    typelist.emplace_back(IPT_MAHJONG_B, IPG_PLAYER4, 3, "P4_MAHJONG_B", "%p Mahjong B", seq(key(ITEM_ID_B, 3)));
    typelist.emplace_back(IPT_MAHJONG_C, IPG_PLAYER4, 3, "P4_MAHJONG_C", "%p Mahjong C", seq(key(ITEM_ID_C, 3)));
    typelist.emplace_back(IPT_MAHJONG_D, IPG_PLAYER4, 3, "P4_MAHJONG_D", "%p Mahjong D", seq(key(ITEM_ID_D, 3)));
    typelist.emplace_back(IPT_MAHJONG_E, IPG_PLAYER4, 3, "P4_MAHJONG_E", "%p Mahjong E", seq(key(ITEM_ID_E, 3)));
    typelist.emplace_back(IPT_MAHJONG_F, IPG_PLAYER4, 3, "P4_MAHJONG_F", "%p Mahjong F", seq(key(ITEM_ID_F, 3)));
    typelist.emplace_back(IPT_MAHJONG_G, IPG_PLAYER4, 3, "P4_MAHJONG_G", "%p Mahjong G", seq(key(ITEM_ID_G, 3)));
    typelist.emplace_back(IPT_MAHJONG_H, IPG_PLAYER4, 3, "P4_MAHJONG_H", "%p Mahjong H", seq(key(ITEM_ID_H, 3)));
    typelist.emplace_back(IPT_MAHJONG_I, IPG_PLAYER4, 3, "P4_MAHJONG_I", "%p Mahjong I", seq(key(ITEM_ID_I, 3)));
    typelist.emplace_back(IPT_MAHJONG_J, IPG_PLAYER4, 3, "P4_MAHJONG_J", "%p Mahjong J", seq(key(ITEM_ID_J, 3)));
    typelist.emplace_back(IPT_MAHJONG_K, IPG_PLAYER4, 3, "P4_MAHJONG_K", "%p Mahjong K", seq(key(ITEM_ID_K, 3)));
    typelist.emplace_back(IPT_MAHJONG_L, IPG_PLAYER4, 3, "P4_MAHJONG_L", "%p Mahjong L", seq(key(ITEM_ID_L, 3)));
    typelist.emplace_back(IPT_MAHJONG_M, IPG_PLAYER4, 3, "P4_MAHJONG_M", "%p Mahjong M", seq(key(ITEM_ID_M, 3)));
    typelist.emplace_back(IPT_MAHJONG_N, IPG_PLAYER4, 3, "P4_MAHJONG_N", "%p Mahjong N", seq(key(ITEM_ID_N, 3)));
    typelist.emplace_back(IPT_MAHJONG_O, IPG_PLAYER4, 3, "P4_MAHJONG_O", "%p Mahjong O", seq(key(ITEM_ID_O, 3)));
    typelist.emplace_back(IPT_MAHJONG_P, IPG_PLAYER4, 3, "P4_MAHJONG_P", "%p Mahjong P", seq(key(ITEM_ID_COLON, 3)));
    typelist.emplace_back(IPT_MAHJONG_Q, IPG_PLAYER4, 3, "P4_MAHJONG_Q", "%p Mahjong Q", seq(key(ITEM_ID_Q, 3)));
    typelist.emplace_back(IPT_MAHJONG_KAN, IPG_PLAYER4, 3, "P4_MAHJONG_KAN", "%p Mahjong Kan",
                          seq(key(ITEM_ID_LCONTROL, 3)));
    typelist.emplace_back(IPT_MAHJONG_PON, IPG_PLAYER4, 3, "P4_MAHJONG_PON", "%p Mahjong Pon",
                          seq(key(ITEM_ID_LALT, 3)));
    typelist.emplace_back(IPT_MAHJONG_CHI, IPG_PLAYER4, 3, "P4_MAHJONG_CHI", "%p Mahjong Chi",
                          seq(key(ITEM_ID_SPACE, 3)));
    typelist.emplace_back(IPT_MAHJONG_REACH, IPG_PLAYER4, 3, "P4_MAHJONG_REACH", "%p Mahjong Reach",
                          seq(key(ITEM_ID_LSHIFT, 3)));
    typelist.emplace_back(IPT_MAHJONG_RON, IPG_PLAYER4, 3, "P4_MAHJONG_RON", "%p Mahjong Ron", seq(key(ITEM_ID_Z, 3)));
    typelist.emplace_back(IPT_MAHJONG_FLIP_FLOP, IPG_PLAYER4, 3, "P4_MAHJONG_FLIP_FLOP", "%p Mahjong Flip Flop",
                          seq(key(ITEM_ID_Y, 3)));
    typelist.emplace_back(IPT_MAHJONG_BET, IPG_PLAYER4, 3, "P4_MAHJONG_BET", "%p Mahjong Bet", seq(key(ITEM_ID_3, 3)));
    typelist.emplace_back(IPT_MAHJONG_SCORE, IPG_PLAYER4, 3, "P4_MAHJONG_SCORE", "%p Mahjong Take Score",
                          seq(key(ITEM_ID_RCONTROL, 3)));
    typelist.emplace_back(IPT_MAHJONG_DOUBLE_UP, IPG_PLAYER4, 3, "P4_MAHJONG_DOUBLE_UP", "%p Mahjong Double Up",
                          seq(key(ITEM_ID_RSHIFT, 3)));
    typelist.emplace_back(IPT_MAHJONG_BIG, IPG_PLAYER4, 3, "P4_MAHJONG_BIG", "%p Mahjong Big",
                          seq(key(ITEM_ID_ENTER, 3)));
    typelist.emplace_back(IPT_MAHJONG_SMALL, IPG_PLAYER4, 3, "P4_MAHJONG_SMALL", "%p Mahjong Small",
                          seq(key(ITEM_ID_BACKSPACE, 3)));
    typelist.emplace_back(IPT_MAHJONG_LAST_CHANCE, IPG_PLAYER4, 3, "P4_MAHJONG_LAST_CHANCE", "%p Mahjong Last Chance",
                          seq(key(ITEM_ID_RALT, 3)));
}

// The first player without any keyboard default. Twenty-two of the thirty rows read joystick 4,
// and the eight for the separate left and right sticks are EMPTY. Players 6 to 10 have exactly
// this shape and differ just in group, index, token prefix and joystick index.
void emplace_core_types_p5(std::vector<input_type_entry> &typelist)
{
    // A sequence of one code, so no OR is needed. Should a key be added later, it goes in front
    // with an OR between, as in the rows of players 1 to 4; placing the two codes side by side
    // would require key and stick together.
    typelist.emplace_back(IPT_JOYSTICK_UP, IPG_PLAYER5, 4, "P5_JOYSTICK_UP", "%p Up",
                          seq(code(JOY, 4, SWITCH, UP, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_DOWN, IPG_PLAYER5, 4, "P5_JOYSTICK_DOWN", "%p Down",
                          seq(code(JOY, 4, SWITCH, DOWN, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_LEFT, IPG_PLAYER5, 4, "P5_JOYSTICK_LEFT", "%p Left",
                          seq(code(JOY, 4, SWITCH, LEFT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_RIGHT, IPG_PLAYER5, 4, "P5_JOYSTICK_RIGHT", "%p Right",
                          seq(code(JOY, 4, SWITCH, RIGHT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICKRIGHT_UP, IPG_PLAYER5, 4, "P5_JOYSTICKRIGHT_UP", "%p Right Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_DOWN, IPG_PLAYER5, 4, "P5_JOYSTICKRIGHT_DOWN", "%p Right Stick/Down",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_LEFT, IPG_PLAYER5, 4, "P5_JOYSTICKRIGHT_LEFT", "%p Right Stick/Left",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_RIGHT, IPG_PLAYER5, 4, "P5_JOYSTICKRIGHT_RIGHT", "%p Right Stick/Right",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_UP, IPG_PLAYER5, 4, "P5_JOYSTICKLEFT_UP", "%p Left Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_DOWN, IPG_PLAYER5, 4, "P5_JOYSTICKLEFT_DOWN", "%p Left Stick/Down", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_LEFT, IPG_PLAYER5, 4, "P5_JOYSTICKLEFT_LEFT", "%p Left Stick/Left", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_RIGHT, IPG_PLAYER5, 4, "P5_JOYSTICKLEFT_RIGHT", "%p Left Stick/Right",
                          EMPTY);
    // Row number and joystick item number agree from 1 to 16 for this player and the ones after
    // it, which makes a row that breaks the pattern easy to spot.
    typelist.emplace_back(IPT_BUTTON1, IPG_PLAYER5, 4, "P5_BUTTON1", "%p Button 1",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON1)));
    typelist.emplace_back(IPT_BUTTON2, IPG_PLAYER5, 4, "P5_BUTTON2", "%p Button 2",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON2)));
    typelist.emplace_back(IPT_BUTTON3, IPG_PLAYER5, 4, "P5_BUTTON3", "%p Button 3",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON3)));
    typelist.emplace_back(IPT_BUTTON4, IPG_PLAYER5, 4, "P5_BUTTON4", "%p Button 4",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON4)));
    typelist.emplace_back(IPT_BUTTON5, IPG_PLAYER5, 4, "P5_BUTTON5", "%p Button 5",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON5)));
    typelist.emplace_back(IPT_BUTTON6, IPG_PLAYER5, 4, "P5_BUTTON6", "%p Button 6",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON6)));
    typelist.emplace_back(IPT_BUTTON7, IPG_PLAYER5, 4, "P5_BUTTON7", "%p Button 7",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON7)));
    typelist.emplace_back(IPT_BUTTON8, IPG_PLAYER5, 4, "P5_BUTTON8", "%p Button 8",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON8)));
    typelist.emplace_back(IPT_BUTTON9, IPG_PLAYER5, 4, "P5_BUTTON9", "%p Button 9",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON9)));
    typelist.emplace_back(IPT_BUTTON10, IPG_PLAYER5, 4, "P5_BUTTON10", "%p Button 10",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON10)));
    typelist.emplace_back(IPT_BUTTON11, IPG_PLAYER5, 4, "P5_BUTTON11", "%p Button 11",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON11)));
    typelist.emplace_back(IPT_BUTTON12, IPG_PLAYER5, 4, "P5_BUTTON12", "%p Button 12",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON12)));
    typelist.emplace_back(IPT_BUTTON13, IPG_PLAYER5, 4, "P5_BUTTON13", "%p Button 13",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON13)));
    typelist.emplace_back(IPT_BUTTON14, IPG_PLAYER5, 4, "P5_BUTTON14", "%p Button 14",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON14)));
    typelist.emplace_back(IPT_BUTTON15, IPG_PLAYER5, 4, "P5_BUTTON15", "%p Button 15",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON15)));
    typelist.emplace_back(IPT_BUTTON16, IPG_PLAYER5, 4, "P5_BUTTON16", "%p Button 16",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON16)));
    // START5 reads the same start button of joystick 4. The digit 5 does not continue the pattern
    // of the earlier players, because it is already player 1's select and COIN1.
    typelist.emplace_back(IPT_START, IPG_PLAYER5, 4, "P5_START", "%p Start",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_START)));
    typelist.emplace_back(IPT_SELECT, IPG_PLAYER5, 4, "P5_SELECT", "%p Select",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_SELECT)));
}

// For checking a row: the group and the token say 6 while both numbers, the player index and the
// joystick index, say 5. The offset of one comes from numbering players from 1 in the names and
// from 0 in the data.
void emplace_core_types_p6(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_JOYSTICK_UP, IPG_PLAYER6, 5, "P6_JOYSTICK_UP", "%p Up",
                          seq(code(JOY, 5, SWITCH, UP, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_DOWN, IPG_PLAYER6, 5, "P6_JOYSTICK_DOWN", "%p Down",
                          seq(code(JOY, 5, SWITCH, DOWN, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_LEFT, IPG_PLAYER6, 5, "P6_JOYSTICK_LEFT", "%p Left",
                          seq(code(JOY, 5, SWITCH, LEFT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_RIGHT, IPG_PLAYER6, 5, "P6_JOYSTICK_RIGHT", "%p Right",
                          seq(code(JOY, 5, SWITCH, RIGHT, ITEM_ID_XAXIS)));
    // Eight rows without a default start here. They keep the list of types the same for the ten
    // players; without them a control such as JOYSTICKLEFT_UP would be present for some players
    // and have no row at all for player 6.
    typelist.emplace_back(IPT_JOYSTICKRIGHT_UP, IPG_PLAYER6, 5, "P6_JOYSTICKRIGHT_UP", "%p Right Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_DOWN, IPG_PLAYER6, 5, "P6_JOYSTICKRIGHT_DOWN", "%p Right Stick/Down",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_LEFT, IPG_PLAYER6, 5, "P6_JOYSTICKRIGHT_LEFT", "%p Right Stick/Left",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_RIGHT, IPG_PLAYER6, 5, "P6_JOYSTICKRIGHT_RIGHT", "%p Right Stick/Right",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_UP, IPG_PLAYER6, 5, "P6_JOYSTICKLEFT_UP", "%p Left Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_DOWN, IPG_PLAYER6, 5, "P6_JOYSTICKLEFT_DOWN", "%p Left Stick/Down", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_LEFT, IPG_PLAYER6, 5, "P6_JOYSTICKLEFT_LEFT", "%p Left Stick/Left", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_RIGHT, IPG_PLAYER6, 5, "P6_JOYSTICKLEFT_RIGHT", "%p Left Stick/Right",
                          EMPTY);
    typelist.emplace_back(IPT_BUTTON1, IPG_PLAYER6, 5, "P6_BUTTON1", "%p Button 1",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON1)));
    typelist.emplace_back(IPT_BUTTON2, IPG_PLAYER6, 5, "P6_BUTTON2", "%p Button 2",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON2)));
    typelist.emplace_back(IPT_BUTTON3, IPG_PLAYER6, 5, "P6_BUTTON3", "%p Button 3",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON3)));
    typelist.emplace_back(IPT_BUTTON4, IPG_PLAYER6, 5, "P6_BUTTON4", "%p Button 4",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON4)));
    typelist.emplace_back(IPT_BUTTON5, IPG_PLAYER6, 5, "P6_BUTTON5", "%p Button 5",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON5)));
    typelist.emplace_back(IPT_BUTTON6, IPG_PLAYER6, 5, "P6_BUTTON6", "%p Button 6",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON6)));
    typelist.emplace_back(IPT_BUTTON7, IPG_PLAYER6, 5, "P6_BUTTON7", "%p Button 7",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON7)));
    typelist.emplace_back(IPT_BUTTON8, IPG_PLAYER6, 5, "P6_BUTTON8", "%p Button 8",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON8)));
    typelist.emplace_back(IPT_BUTTON9, IPG_PLAYER6, 5, "P6_BUTTON9", "%p Button 9",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON9)));
    typelist.emplace_back(IPT_BUTTON10, IPG_PLAYER6, 5, "P6_BUTTON10", "%p Button 10",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON10)));
    typelist.emplace_back(IPT_BUTTON11, IPG_PLAYER6, 5, "P6_BUTTON11", "%p Button 11",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON11)));
    typelist.emplace_back(IPT_BUTTON12, IPG_PLAYER6, 5, "P6_BUTTON12", "%p Button 12",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON12)));
    typelist.emplace_back(IPT_BUTTON13, IPG_PLAYER6, 5, "P6_BUTTON13", "%p Button 13",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON13)));
    typelist.emplace_back(IPT_BUTTON14, IPG_PLAYER6, 5, "P6_BUTTON14", "%p Button 14",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON14)));
    typelist.emplace_back(IPT_BUTTON15, IPG_PLAYER6, 5, "P6_BUTTON15", "%p Button 15",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON15)));
    typelist.emplace_back(IPT_BUTTON16, IPG_PLAYER6, 5, "P6_BUTTON16", "%p Button 16",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON16)));
    typelist.emplace_back(IPT_START, IPG_PLAYER6, 5, "P6_START", "%p Start",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_START)));
    typelist.emplace_back(IPT_SELECT, IPG_PLAYER6, 5, "P6_SELECT", "%p Select",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_SELECT)));
}

// Reads joystick 6, the seventh. Its start and select buttons serve START7 and COIN7 too, so a
// press on this pad matches a player control and a machine switch together. That doubling holds
// for the first eight joysticks.
void emplace_core_types_p7(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_JOYSTICK_UP, IPG_PLAYER7, 6, "P7_JOYSTICK_UP", "%p Up",
                          seq(code(JOY, 6, SWITCH, UP, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_DOWN, IPG_PLAYER7, 6, "P7_JOYSTICK_DOWN", "%p Down",
                          seq(code(JOY, 6, SWITCH, DOWN, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_LEFT, IPG_PLAYER7, 6, "P7_JOYSTICK_LEFT", "%p Left",
                          seq(code(JOY, 6, SWITCH, LEFT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_RIGHT, IPG_PLAYER7, 6, "P7_JOYSTICK_RIGHT", "%p Right",
                          seq(code(JOY, 6, SWITCH, RIGHT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICKRIGHT_UP, IPG_PLAYER7, 6, "P7_JOYSTICKRIGHT_UP", "%p Right Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_DOWN, IPG_PLAYER7, 6, "P7_JOYSTICKRIGHT_DOWN", "%p Right Stick/Down",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_LEFT, IPG_PLAYER7, 6, "P7_JOYSTICKRIGHT_LEFT", "%p Right Stick/Left",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_RIGHT, IPG_PLAYER7, 6, "P7_JOYSTICKRIGHT_RIGHT", "%p Right Stick/Right",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_UP, IPG_PLAYER7, 6, "P7_JOYSTICKLEFT_UP", "%p Left Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_DOWN, IPG_PLAYER7, 6, "P7_JOYSTICKLEFT_DOWN", "%p Left Stick/Down", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_LEFT, IPG_PLAYER7, 6, "P7_JOYSTICKLEFT_LEFT", "%p Left Stick/Left", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_RIGHT, IPG_PLAYER7, 6, "P7_JOYSTICKLEFT_RIGHT", "%p Left Stick/Right",
                          EMPTY);
    // Seven different joysticks are needed before this default can act, since the index names the
    // device itself and not the next free pad. With fewer connected, player 7 has no working
    // default among the standard controls.
    typelist.emplace_back(IPT_BUTTON1, IPG_PLAYER7, 6, "P7_BUTTON1", "%p Button 1",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON1)));
    typelist.emplace_back(IPT_BUTTON2, IPG_PLAYER7, 6, "P7_BUTTON2", "%p Button 2",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON2)));
    typelist.emplace_back(IPT_BUTTON3, IPG_PLAYER7, 6, "P7_BUTTON3", "%p Button 3",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON3)));
    typelist.emplace_back(IPT_BUTTON4, IPG_PLAYER7, 6, "P7_BUTTON4", "%p Button 4",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON4)));
    typelist.emplace_back(IPT_BUTTON5, IPG_PLAYER7, 6, "P7_BUTTON5", "%p Button 5",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON5)));
    typelist.emplace_back(IPT_BUTTON6, IPG_PLAYER7, 6, "P7_BUTTON6", "%p Button 6",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON6)));
    typelist.emplace_back(IPT_BUTTON7, IPG_PLAYER7, 6, "P7_BUTTON7", "%p Button 7",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON7)));
    typelist.emplace_back(IPT_BUTTON8, IPG_PLAYER7, 6, "P7_BUTTON8", "%p Button 8",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON8)));
    typelist.emplace_back(IPT_BUTTON9, IPG_PLAYER7, 6, "P7_BUTTON9", "%p Button 9",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON9)));
    typelist.emplace_back(IPT_BUTTON10, IPG_PLAYER7, 6, "P7_BUTTON10", "%p Button 10",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON10)));
    typelist.emplace_back(IPT_BUTTON11, IPG_PLAYER7, 6, "P7_BUTTON11", "%p Button 11",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON11)));
    typelist.emplace_back(IPT_BUTTON12, IPG_PLAYER7, 6, "P7_BUTTON12", "%p Button 12",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON12)));
    typelist.emplace_back(IPT_BUTTON13, IPG_PLAYER7, 6, "P7_BUTTON13", "%p Button 13",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON13)));
    typelist.emplace_back(IPT_BUTTON14, IPG_PLAYER7, 6, "P7_BUTTON14", "%p Button 14",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON14)));
    typelist.emplace_back(IPT_BUTTON15, IPG_PLAYER7, 6, "P7_BUTTON15", "%p Button 15",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON15)));
    typelist.emplace_back(IPT_BUTTON16, IPG_PLAYER7, 6, "P7_BUTTON16", "%p Button 16",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON16)));
    typelist.emplace_back(IPT_START, IPG_PLAYER7, 6, "P7_START", "%p Start",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_START)));
    typelist.emplace_back(IPT_SELECT, IPG_PLAYER7, 6, "P7_SELECT", "%p Select",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_SELECT)));
}

// The last player whose start and select are mirrored by machine switches, START8 and COIN8, both
// on joystick 7.
void emplace_core_types_p8(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_JOYSTICK_UP, IPG_PLAYER8, 7, "P8_JOYSTICK_UP", "%p Up",
                          seq(code(JOY, 7, SWITCH, UP, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_DOWN, IPG_PLAYER8, 7, "P8_JOYSTICK_DOWN", "%p Down",
                          seq(code(JOY, 7, SWITCH, DOWN, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_LEFT, IPG_PLAYER8, 7, "P8_JOYSTICK_LEFT", "%p Left",
                          seq(code(JOY, 7, SWITCH, LEFT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_RIGHT, IPG_PLAYER8, 7, "P8_JOYSTICK_RIGHT", "%p Right",
                          seq(code(JOY, 7, SWITCH, RIGHT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICKRIGHT_UP, IPG_PLAYER8, 7, "P8_JOYSTICKRIGHT_UP", "%p Right Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_DOWN, IPG_PLAYER8, 7, "P8_JOYSTICKRIGHT_DOWN", "%p Right Stick/Down",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_LEFT, IPG_PLAYER8, 7, "P8_JOYSTICKRIGHT_LEFT", "%p Right Stick/Left",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_RIGHT, IPG_PLAYER8, 7, "P8_JOYSTICKRIGHT_RIGHT", "%p Right Stick/Right",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_UP, IPG_PLAYER8, 7, "P8_JOYSTICKLEFT_UP", "%p Left Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_DOWN, IPG_PLAYER8, 7, "P8_JOYSTICKLEFT_DOWN", "%p Left Stick/Down", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_LEFT, IPG_PLAYER8, 7, "P8_JOYSTICKLEFT_LEFT", "%p Left Stick/Left", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_RIGHT, IPG_PLAYER8, 7, "P8_JOYSTICKLEFT_RIGHT", "%p Left Stick/Right",
                          EMPTY);
    typelist.emplace_back(IPT_BUTTON1, IPG_PLAYER8, 7, "P8_BUTTON1", "%p Button 1",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON1)));
    typelist.emplace_back(IPT_BUTTON2, IPG_PLAYER8, 7, "P8_BUTTON2", "%p Button 2",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON2)));
    typelist.emplace_back(IPT_BUTTON3, IPG_PLAYER8, 7, "P8_BUTTON3", "%p Button 3",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON3)));
    typelist.emplace_back(IPT_BUTTON4, IPG_PLAYER8, 7, "P8_BUTTON4", "%p Button 4",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON4)));
    typelist.emplace_back(IPT_BUTTON5, IPG_PLAYER8, 7, "P8_BUTTON5", "%p Button 5",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON5)));
    typelist.emplace_back(IPT_BUTTON6, IPG_PLAYER8, 7, "P8_BUTTON6", "%p Button 6",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON6)));
    typelist.emplace_back(IPT_BUTTON7, IPG_PLAYER8, 7, "P8_BUTTON7", "%p Button 7",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON7)));
    typelist.emplace_back(IPT_BUTTON8, IPG_PLAYER8, 7, "P8_BUTTON8", "%p Button 8",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON8)));
    typelist.emplace_back(IPT_BUTTON9, IPG_PLAYER8, 7, "P8_BUTTON9", "%p Button 9",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON9)));
    typelist.emplace_back(IPT_BUTTON10, IPG_PLAYER8, 7, "P8_BUTTON10", "%p Button 10",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON10)));
    typelist.emplace_back(IPT_BUTTON11, IPG_PLAYER8, 7, "P8_BUTTON11", "%p Button 11",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON11)));
    typelist.emplace_back(IPT_BUTTON12, IPG_PLAYER8, 7, "P8_BUTTON12", "%p Button 12",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON12)));
    typelist.emplace_back(IPT_BUTTON13, IPG_PLAYER8, 7, "P8_BUTTON13", "%p Button 13",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON13)));
    typelist.emplace_back(IPT_BUTTON14, IPG_PLAYER8, 7, "P8_BUTTON14", "%p Button 14",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON14)));
    typelist.emplace_back(IPT_BUTTON15, IPG_PLAYER8, 7, "P8_BUTTON15", "%p Button 15",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON15)));
    typelist.emplace_back(IPT_BUTTON16, IPG_PLAYER8, 7, "P8_BUTTON16", "%p Button 16",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON16)));
    typelist.emplace_back(IPT_START, IPG_PLAYER8, 7, "P8_START", "%p Start",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_START)));
    typelist.emplace_back(IPT_SELECT, IPG_PLAYER8, 7, "P8_SELECT", "%p Select",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_SELECT)));
}

// From this player on the pad's start and select have no counterpart with a default among the
// machine switches: the START rows end at 8, and COIN9 exists but is EMPTY. P9_START is thus the
// only default on the start button of joystick 8.
void emplace_core_types_p9(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_JOYSTICK_UP, IPG_PLAYER9, 8, "P9_JOYSTICK_UP", "%p Up",
                          seq(code(JOY, 8, SWITCH, UP, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_DOWN, IPG_PLAYER9, 8, "P9_JOYSTICK_DOWN", "%p Down",
                          seq(code(JOY, 8, SWITCH, DOWN, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_LEFT, IPG_PLAYER9, 8, "P9_JOYSTICK_LEFT", "%p Left",
                          seq(code(JOY, 8, SWITCH, LEFT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_RIGHT, IPG_PLAYER9, 8, "P9_JOYSTICK_RIGHT", "%p Right",
                          seq(code(JOY, 8, SWITCH, RIGHT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICKRIGHT_UP, IPG_PLAYER9, 8, "P9_JOYSTICKRIGHT_UP", "%p Right Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_DOWN, IPG_PLAYER9, 8, "P9_JOYSTICKRIGHT_DOWN", "%p Right Stick/Down",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_LEFT, IPG_PLAYER9, 8, "P9_JOYSTICKRIGHT_LEFT", "%p Right Stick/Left",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_RIGHT, IPG_PLAYER9, 8, "P9_JOYSTICKRIGHT_RIGHT", "%p Right Stick/Right",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_UP, IPG_PLAYER9, 8, "P9_JOYSTICKLEFT_UP", "%p Left Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_DOWN, IPG_PLAYER9, 8, "P9_JOYSTICKLEFT_DOWN", "%p Left Stick/Down", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_LEFT, IPG_PLAYER9, 8, "P9_JOYSTICKLEFT_LEFT", "%p Left Stick/Left", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_RIGHT, IPG_PLAYER9, 8, "P9_JOYSTICKLEFT_RIGHT", "%p Left Stick/Right",
                          EMPTY);
    typelist.emplace_back(IPT_BUTTON1, IPG_PLAYER9, 8, "P9_BUTTON1", "%p Button 1",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON1)));
    typelist.emplace_back(IPT_BUTTON2, IPG_PLAYER9, 8, "P9_BUTTON2", "%p Button 2",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON2)));
    typelist.emplace_back(IPT_BUTTON3, IPG_PLAYER9, 8, "P9_BUTTON3", "%p Button 3",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON3)));
    typelist.emplace_back(IPT_BUTTON4, IPG_PLAYER9, 8, "P9_BUTTON4", "%p Button 4",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON4)));
    typelist.emplace_back(IPT_BUTTON5, IPG_PLAYER9, 8, "P9_BUTTON5", "%p Button 5",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON5)));
    typelist.emplace_back(IPT_BUTTON6, IPG_PLAYER9, 8, "P9_BUTTON6", "%p Button 6",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON6)));
    typelist.emplace_back(IPT_BUTTON7, IPG_PLAYER9, 8, "P9_BUTTON7", "%p Button 7",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON7)));
    typelist.emplace_back(IPT_BUTTON8, IPG_PLAYER9, 8, "P9_BUTTON8", "%p Button 8",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON8)));
    typelist.emplace_back(IPT_BUTTON9, IPG_PLAYER9, 8, "P9_BUTTON9", "%p Button 9",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON9)));
    typelist.emplace_back(IPT_BUTTON10, IPG_PLAYER9, 8, "P9_BUTTON10", "%p Button 10",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON10)));
    typelist.emplace_back(IPT_BUTTON11, IPG_PLAYER9, 8, "P9_BUTTON11", "%p Button 11",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON11)));
    typelist.emplace_back(IPT_BUTTON12, IPG_PLAYER9, 8, "P9_BUTTON12", "%p Button 12",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON12)));
    typelist.emplace_back(IPT_BUTTON13, IPG_PLAYER9, 8, "P9_BUTTON13", "%p Button 13",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON13)));
    typelist.emplace_back(IPT_BUTTON14, IPG_PLAYER9, 8, "P9_BUTTON14", "%p Button 14",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON14)));
    typelist.emplace_back(IPT_BUTTON15, IPG_PLAYER9, 8, "P9_BUTTON15", "%p Button 15",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON15)));
    typelist.emplace_back(IPT_BUTTON16, IPG_PLAYER9, 8, "P9_BUTTON16", "%p Button 16",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON16)));
    typelist.emplace_back(IPT_START, IPG_PLAYER9, 8, "P9_START", "%p Start",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_START)));
    typelist.emplace_back(IPT_SELECT, IPG_PLAYER9, 8, "P9_SELECT", "%p Select",
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_SELECT)));
}

// The one player with a two-digit prefix. The underscore matters: "P1_" is not the beginning of
// "P10_", so tokens of players 1 and 10 stay distinct, while a comparison of the first two
// characters would confuse them. With this builder the standard controls come to ten times thirty,
// or 300 rows.
void emplace_core_types_p10(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_JOYSTICK_UP, IPG_PLAYER10, 9, "P10_JOYSTICK_UP", "%p Up",
                          seq(code(JOY, 9, SWITCH, UP, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_DOWN, IPG_PLAYER10, 9, "P10_JOYSTICK_DOWN", "%p Down",
                          seq(code(JOY, 9, SWITCH, DOWN, ITEM_ID_YAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_LEFT, IPG_PLAYER10, 9, "P10_JOYSTICK_LEFT", "%p Left",
                          seq(code(JOY, 9, SWITCH, LEFT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICK_RIGHT, IPG_PLAYER10, 9, "P10_JOYSTICK_RIGHT", "%p Right",
                          seq(code(JOY, 9, SWITCH, RIGHT, ITEM_ID_XAXIS)));
    typelist.emplace_back(IPT_JOYSTICKRIGHT_UP, IPG_PLAYER10, 9, "P10_JOYSTICKRIGHT_UP", "%p Right Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_DOWN, IPG_PLAYER10, 9, "P10_JOYSTICKRIGHT_DOWN", "%p Right Stick/Down",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_LEFT, IPG_PLAYER10, 9, "P10_JOYSTICKRIGHT_LEFT", "%p Right Stick/Left",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKRIGHT_RIGHT, IPG_PLAYER10, 9, "P10_JOYSTICKRIGHT_RIGHT", "%p Right Stick/Right",
                          EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_UP, IPG_PLAYER10, 9, "P10_JOYSTICKLEFT_UP", "%p Left Stick/Up", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_DOWN, IPG_PLAYER10, 9, "P10_JOYSTICKLEFT_DOWN", "%p Left Stick/Down", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_LEFT, IPG_PLAYER10, 9, "P10_JOYSTICKLEFT_LEFT", "%p Left Stick/Left", EMPTY);
    typelist.emplace_back(IPT_JOYSTICKLEFT_RIGHT, IPG_PLAYER10, 9, "P10_JOYSTICKLEFT_RIGHT", "%p Left Stick/Right",
                          EMPTY);
    typelist.emplace_back(IPT_BUTTON1, IPG_PLAYER10, 9, "P10_BUTTON1", "%p Button 1",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON1)));
    typelist.emplace_back(IPT_BUTTON2, IPG_PLAYER10, 9, "P10_BUTTON2", "%p Button 2",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON2)));
    typelist.emplace_back(IPT_BUTTON3, IPG_PLAYER10, 9, "P10_BUTTON3", "%p Button 3",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON3)));
    typelist.emplace_back(IPT_BUTTON4, IPG_PLAYER10, 9, "P10_BUTTON4", "%p Button 4",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON4)));
    typelist.emplace_back(IPT_BUTTON5, IPG_PLAYER10, 9, "P10_BUTTON5", "%p Button 5",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON5)));
    typelist.emplace_back(IPT_BUTTON6, IPG_PLAYER10, 9, "P10_BUTTON6", "%p Button 6",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON6)));
    typelist.emplace_back(IPT_BUTTON7, IPG_PLAYER10, 9, "P10_BUTTON7", "%p Button 7",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON7)));
    typelist.emplace_back(IPT_BUTTON8, IPG_PLAYER10, 9, "P10_BUTTON8", "%p Button 8",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON8)));
    typelist.emplace_back(IPT_BUTTON9, IPG_PLAYER10, 9, "P10_BUTTON9", "%p Button 9",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON9)));
    typelist.emplace_back(IPT_BUTTON10, IPG_PLAYER10, 9, "P10_BUTTON10", "%p Button 10",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON10)));
    typelist.emplace_back(IPT_BUTTON11, IPG_PLAYER10, 9, "P10_BUTTON11", "%p Button 11",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON11)));
    typelist.emplace_back(IPT_BUTTON12, IPG_PLAYER10, 9, "P10_BUTTON12", "%p Button 12",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON12)));
    typelist.emplace_back(IPT_BUTTON13, IPG_PLAYER10, 9, "P10_BUTTON13", "%p Button 13",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON13)));
    typelist.emplace_back(IPT_BUTTON14, IPG_PLAYER10, 9, "P10_BUTTON14", "%p Button 14",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON14)));
    typelist.emplace_back(IPT_BUTTON15, IPG_PLAYER10, 9, "P10_BUTTON15", "%p Button 15",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON15)));
    typelist.emplace_back(IPT_BUTTON16, IPG_PLAYER10, 9, "P10_BUTTON16", "%p Button 16",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON16)));
    // Number 10 in the names goes with 9 as the index, here as in the rest of the builder. There
    // is no START10, so a machine that reads the numbered start switches does not see this button.
    typelist.emplace_back(IPT_START, IPG_PLAYER10, 9, "P10_START", "%p Start",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_START)));
    typelist.emplace_back(IPT_SELECT, IPG_PLAYER10, 9, "P10_SELECT", "%p Select",
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_SELECT)));
}

// Start buttons that belong to the machine and not to a player: IPG_OTHER, with player index 0 in
// the eight rows. The joystick index inside the sequence climbs all the same, so START3 reads
// joystick 2 although its own index is 0. The two numbers must not be aligned as they are in the
// player builders.
void emplace_core_types_start(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_START1, IPG_OTHER, 0, "START1", "1 Player Start",
                          seq(key(ITEM_ID_1), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_START)));
    typelist.emplace_back(IPT_START2, IPG_OTHER, 0, "START2", "2 Players Start",
                          seq(key(ITEM_ID_2), OR, code(JOY, 1, SWITCH, NONE, ITEM_ID_START)));
    typelist.emplace_back(IPT_START3, IPG_OTHER, 0, "START3", "3 Players Start",
                          seq(key(ITEM_ID_3), OR, code(JOY, 2, SWITCH, NONE, ITEM_ID_START)));
    typelist.emplace_back(IPT_START4, IPG_OTHER, 0, "START4", "4 Players Start",
                          seq(key(ITEM_ID_4), OR, code(JOY, 3, SWITCH, NONE, ITEM_ID_START)));
    // Pad only from the fifth start on. The digits 5 to 8 are the keys of COIN1 to COIN4, so
    // extending the pattern of starts 1 to 4 would make one key insert a coin and start a game.
    typelist.emplace_back(IPT_START5, IPG_OTHER, 0, "START5", "5 Players Start",
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_START)));
    typelist.emplace_back(IPT_START6, IPG_OTHER, 0, "START6", "6 Players Start",
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_START)));
    typelist.emplace_back(IPT_START7, IPG_OTHER, 0, "START7", "7 Players Start",
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_START)));
    typelist.emplace_back(IPT_START8, IPG_OTHER, 0, "START8", "8 Players Start",
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_START)));
}

// Thirteen rows in three steps: coins 1 to 4 have a digit, the coin's number plus 4, or a pad's
// select button; coins 5 to 8 have a pad alone; coins 9 to 12 have nothing. Coin 3, for example,
// is 7 or select on joystick 2. A single bill acceptor closes the list.
void emplace_core_types_coin(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_COIN1, IPG_OTHER, 0, "COIN1", "Coin 1",
                          seq(key(ITEM_ID_5), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_SELECT)));
    typelist.emplace_back(IPT_COIN2, IPG_OTHER, 0, "COIN2", "Coin 2",
                          seq(key(ITEM_ID_6), OR, code(JOY, 1, SWITCH, NONE, ITEM_ID_SELECT)));
    typelist.emplace_back(IPT_COIN3, IPG_OTHER, 0, "COIN3", "Coin 3",
                          seq(key(ITEM_ID_7), OR, code(JOY, 2, SWITCH, NONE, ITEM_ID_SELECT)));
    typelist.emplace_back(IPT_COIN4, IPG_OTHER, 0, "COIN4", "Coin 4",
                          seq(key(ITEM_ID_8), OR, code(JOY, 3, SWITCH, NONE, ITEM_ID_SELECT)));
    // Select on the fifth joystick. The same button is P5_SELECT, and the parallel goes on up to
    // coin 8 and player 8.
    typelist.emplace_back(IPT_COIN5, IPG_OTHER, 0, "COIN5", "Coin 5", seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_SELECT)));
    typelist.emplace_back(IPT_COIN6, IPG_OTHER, 0, "COIN6", "Coin 6", seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_SELECT)));
    typelist.emplace_back(IPT_COIN7, IPG_OTHER, 0, "COIN7", "Coin 7", seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_SELECT)));
    typelist.emplace_back(IPT_COIN8, IPG_OTHER, 0, "COIN8", "Coin 8", seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_SELECT)));
    // Coins 9 to 12 have no default even though the ninth and tenth joysticks have a select
    // button, which P9_SELECT and P10_SELECT use. A machine with that many coin inputs needs
    // sequences assigned to them by hand.
    typelist.emplace_back(IPT_COIN9, IPG_OTHER, 0, "COIN9", "Coin 9", EMPTY);
    typelist.emplace_back(IPT_COIN10, IPG_OTHER, 0, "COIN10", "Coin 10", EMPTY);
    typelist.emplace_back(IPT_COIN11, IPG_OTHER, 0, "COIN11", "Coin 11", EMPTY);
    typelist.emplace_back(IPT_COIN12, IPG_OTHER, 0, "COIN12", "Coin 12", EMPTY);
    // Backspace is the default of player 1's mahjong small as well. No joystick alternative is
    // given for bills.
    typelist.emplace_back(IPT_BILL1, IPG_OTHER, 0, "BILL1", "Bill 1", seq(key(ITEM_ID_BACKSPACE)));
}

// The keys 9, 0, minus and equals follow the coin keys 5 to 8 on a US keyboard, so its top row
// reads as four starts, four coins and four services without a gap. These numbered switches are
// separate from the plain IPT_SERVICE, which is on F2.
void emplace_core_types_service(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_SERVICE1, IPG_OTHER, 0, "SERVICE1", "Service 1", seq(key(ITEM_ID_9)));
    typelist.emplace_back(IPT_SERVICE2, IPG_OTHER, 0, "SERVICE2", "Service 2", seq(key(ITEM_ID_0)));
    // Minus and equals each appear under three types. Minus is SERVICE3, VOLUME_DOWN and
    // UI_ZOOM_OUT; equals is SERVICE4, VOLUME_UP and UI_ZOOM_IN. Which of them responds depends on
    // what is reading the keyboard at the time.
    typelist.emplace_back(IPT_SERVICE3, IPG_OTHER, 0, "SERVICE3", "Service 3", seq(key(ITEM_ID_MINUS)));
    typelist.emplace_back(IPT_SERVICE4, IPG_OTHER, 0, "SERVICE4", "Service 4", seq(key(ITEM_ID_EQUALS)));
}

// Of the four numbered tilts the first has a key. T is also the default of the unnumbered IPT_TILT
// in the next builder, so a machine with both switches has both closed by one press.
void emplace_core_types_tilt(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_TILT1, IPG_OTHER, 0, "TILT1", "Tilt 1", seq(key(ITEM_ID_T)));
    typelist.emplace_back(IPT_TILT2, IPG_OTHER, 0, "TILT2", "Tilt 2", EMPTY);
    typelist.emplace_back(IPT_TILT3, IPG_OTHER, 0, "TILT3", "Tilt 3", EMPTY);
    typelist.emplace_back(IPT_TILT4, IPG_OTHER, 0, "TILT4", "Tilt 4", EMPTY);
}

// Eight machine switches without a number. Keys repeat inside the builder: F1 is power on and
// memory reset, F2 is power off and service. A machine that offers both halves of such a pair gets
// both from one press, so one of them needs another key there.
void emplace_core_types_other(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_POWER_ON, IPG_OTHER, 0, "POWER_ON", "Power On", seq(key(ITEM_ID_F1)));
    typelist.emplace_back(IPT_POWER_OFF, IPG_OTHER, 0, "POWER_OFF", "Power Off", seq(key(ITEM_ID_F2)));
    // This is the plain service switch, not one of IPT_SERVICE1 to IPT_SERVICE4. Its key, F2,
    // overlaps with the tape commands of the user interface: F2 alone starts a tape, and F2 with
    // left Shift stops it, and this row matches in both cases because it excludes no Shift.
    typelist.emplace_back(IPT_SERVICE, IPG_OTHER, 0, "SERVICE", "Service", seq(key(ITEM_ID_F2)));
    typelist.emplace_back(IPT_TILT, IPG_OTHER, 0, "TILT", "Tilt", seq(key(ITEM_ID_T)));
    // The single row of this builder with no default. The interlock stays as the machine leaves it
    // until a sequence is assigned, so no stray key can disturb it.
    typelist.emplace_back(IPT_INTERLOCK, IPG_OTHER, 0, "INTERLOCK", "Door Interlock", EMPTY);
    // F1 without Shift is the UI_AUDIT command too, and power on shares the key within this
    // builder.
    typelist.emplace_back(IPT_MEMORY_RESET, IPG_OTHER, 0, "MEMORY_RESET", "Memory Reset", seq(key(ITEM_ID_F1)));
    typelist.emplace_back(IPT_VOLUME_DOWN, IPG_OTHER, 0, "VOLUME_DOWN", "Volume Down", seq(key(ITEM_ID_MINUS)));
    typelist.emplace_back(IPT_VOLUME_UP, IPG_OTHER, 0, "VOLUME_UP", "Volume Up", seq(key(ITEM_ID_EQUALS)));
}

// Analog rows begin here and pass three sequences instead of one, told apart by position: the axis
// first, then switches for the one direction and for the other. A pedal leaves the second EMPTY
// and puts its switches in the third, so a key or button can push it one way and nothing is bound
// to the opposite way.
void emplace_core_types_pedal(std::vector<input_type_entry> &typelist)
{
    // The axis is joystick 0's Z axis with the NEG modifier. The switch part repeats the default
    // of P1_BUTTON1, left Control or pad button 1, so a machine with both a pedal and a first
    // button has the two moved by one press.
    typelist.emplace_back(IPT_PEDAL, IPG_PLAYER1, 0, "P1_PEDAL", "%p Pedal 1",
                          seq(code(JOY, 0, ABSOLUTE, NEG, ITEM_ID_ZAXIS)), EMPTY,
                          seq(key(ITEM_ID_LCONTROL), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON1)));
    typelist.emplace_back(IPT_PEDAL, IPG_PLAYER2, 1, "P2_PEDAL", "%p Pedal 1",
                          seq(code(JOY, 1, ABSOLUTE, NEG, ITEM_ID_ZAXIS)), EMPTY,
                          seq(key(ITEM_ID_A), OR, code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON1)));
    typelist.emplace_back(IPT_PEDAL, IPG_PLAYER3, 2, "P3_PEDAL", "%p Pedal 1",
                          seq(code(JOY, 2, ABSOLUTE, NEG, ITEM_ID_ZAXIS)), EMPTY,
                          seq(key(ITEM_ID_RCONTROL), OR, code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON1)));
    // Keypad 0 is player 4's button 1 key. The pedal keys of players 1 to 4 are those of button 1:
    // left Control, A, right Control and keypad 0. Anyone changing the button keys has to decide
    // whether the pedals should follow, as nothing links the two.
    typelist.emplace_back(IPT_PEDAL, IPG_PLAYER4, 3, "P4_PEDAL", "%p Pedal 1",
                          seq(code(JOY, 3, ABSOLUTE, NEG, ITEM_ID_ZAXIS)), EMPTY,
                          seq(key(ITEM_ID_0_PAD), OR, code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON1)));
    // No key from player 5 on, in step with that player's buttons. The pad offers both ways to
    // work the pedal, the Z axis and button 1.
    typelist.emplace_back(IPT_PEDAL, IPG_PLAYER5, 4, "P5_PEDAL", "%p Pedal 1",
                          seq(code(JOY, 4, ABSOLUTE, NEG, ITEM_ID_ZAXIS)), EMPTY,
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON1)));
    typelist.emplace_back(IPT_PEDAL, IPG_PLAYER6, 5, "P6_PEDAL", "%p Pedal 1",
                          seq(code(JOY, 5, ABSOLUTE, NEG, ITEM_ID_ZAXIS)), EMPTY,
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON1)));
    typelist.emplace_back(IPT_PEDAL, IPG_PLAYER7, 6, "P7_PEDAL", "%p Pedal 1",
                          seq(code(JOY, 6, ABSOLUTE, NEG, ITEM_ID_ZAXIS)), EMPTY,
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON1)));
    typelist.emplace_back(IPT_PEDAL, IPG_PLAYER8, 7, "P8_PEDAL", "%p Pedal 1",
                          seq(code(JOY, 7, ABSOLUTE, NEG, ITEM_ID_ZAXIS)), EMPTY,
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON1)));
    typelist.emplace_back(IPT_PEDAL, IPG_PLAYER9, 8, "P9_PEDAL", "%p Pedal 1",
                          seq(code(JOY, 8, ABSOLUTE, NEG, ITEM_ID_ZAXIS)), EMPTY,
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON1)));
    typelist.emplace_back(IPT_PEDAL, IPG_PLAYER10, 9, "P10_PEDAL", "%p Pedal 1",
                          seq(code(JOY, 9, ABSOLUTE, NEG, ITEM_ID_ZAXIS)), EMPTY,
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON1)));
}

// The same layout as the first pedal with ITEM_ID_RZAXIS for the axis and button 2 for the switch.
// As axis, button and key all differ from the first pedal's, one player can work both pedals at
// the same time from one pad or one keyboard.
void emplace_core_types_pedal2(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_PEDAL2, IPG_PLAYER1, 0, "P1_PEDAL2", "%p Pedal 2",
                          seq(code(JOY, 0, ABSOLUTE, NEG, ITEM_ID_RZAXIS)), EMPTY,
                          seq(key(ITEM_ID_LALT), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON2)));
    typelist.emplace_back(IPT_PEDAL2, IPG_PLAYER2, 1, "P2_PEDAL2", "%p Pedal 2",
                          seq(code(JOY, 1, ABSOLUTE, NEG, ITEM_ID_RZAXIS)), EMPTY,
                          seq(key(ITEM_ID_S), OR, code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON2)));
    typelist.emplace_back(IPT_PEDAL2, IPG_PLAYER3, 2, "P3_PEDAL2", "%p Pedal 2",
                          seq(code(JOY, 2, ABSOLUTE, NEG, ITEM_ID_RZAXIS)), EMPTY,
                          seq(key(ITEM_ID_RSHIFT), OR, code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON2)));
    // The keys are those of button 2 for the first four players: left Alt, S, right Shift and
    // keypad Del. The numbering carries through, so pedal n answers to the key of button n for the
    // three pedals.
    typelist.emplace_back(IPT_PEDAL2, IPG_PLAYER4, 3, "P4_PEDAL2", "%p Pedal 2",
                          seq(code(JOY, 3, ABSOLUTE, NEG, ITEM_ID_RZAXIS)), EMPTY,
                          seq(key(ITEM_ID_DEL_PAD), OR, code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON2)));
    typelist.emplace_back(IPT_PEDAL2, IPG_PLAYER5, 4, "P5_PEDAL2", "%p Pedal 2",
                          seq(code(JOY, 4, ABSOLUTE, NEG, ITEM_ID_RZAXIS)), EMPTY,
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON2)));
    typelist.emplace_back(IPT_PEDAL2, IPG_PLAYER6, 5, "P6_PEDAL2", "%p Pedal 2",
                          seq(code(JOY, 5, ABSOLUTE, NEG, ITEM_ID_RZAXIS)), EMPTY,
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON2)));
    typelist.emplace_back(IPT_PEDAL2, IPG_PLAYER7, 6, "P7_PEDAL2", "%p Pedal 2",
                          seq(code(JOY, 6, ABSOLUTE, NEG, ITEM_ID_RZAXIS)), EMPTY,
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON2)));
    typelist.emplace_back(IPT_PEDAL2, IPG_PLAYER8, 7, "P8_PEDAL2", "%p Pedal 2",
                          seq(code(JOY, 7, ABSOLUTE, NEG, ITEM_ID_RZAXIS)), EMPTY,
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON2)));
    typelist.emplace_back(IPT_PEDAL2, IPG_PLAYER9, 8, "P9_PEDAL2", "%p Pedal 2",
                          seq(code(JOY, 8, ABSOLUTE, NEG, ITEM_ID_RZAXIS)), EMPTY,
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON2)));
    typelist.emplace_back(IPT_PEDAL2, IPG_PLAYER10, 9, "P10_PEDAL2", "%p Pedal 2",
                          seq(code(JOY, 9, ABSOLUTE, NEG, ITEM_ID_RZAXIS)), EMPTY,
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON2)));
}

// The third pedal has no axis: the first sequence is EMPTY as well, and just the switches of
// button 3 are left. Both EMPTY arguments have to stay. With one removed, the button sequence
// would move into the second position, the one for the opposite direction, and the row would have
// seven arguments instead of eight.
void emplace_core_types_pedal3(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_PEDAL3, IPG_PLAYER1, 0, "P1_PEDAL3", "%p Pedal 3", EMPTY, EMPTY,
                          seq(key(ITEM_ID_SPACE), OR, code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON3)));
    typelist.emplace_back(IPT_PEDAL3, IPG_PLAYER2, 1, "P2_PEDAL3", "%p Pedal 3", EMPTY, EMPTY,
                          seq(key(ITEM_ID_Q), OR, code(JOY, 1, SWITCH, NONE, ITEM_ID_BUTTON3)));
    typelist.emplace_back(IPT_PEDAL3, IPG_PLAYER3, 2, "P3_PEDAL3", "%p Pedal 3", EMPTY, EMPTY,
                          seq(key(ITEM_ID_ENTER), OR, code(JOY, 2, SWITCH, NONE, ITEM_ID_BUTTON3)));
    typelist.emplace_back(IPT_PEDAL3, IPG_PLAYER4, 3, "P4_PEDAL3", "%p Pedal 3", EMPTY, EMPTY,
                          seq(key(ITEM_ID_ENTER_PAD), OR, code(JOY, 3, SWITCH, NONE, ITEM_ID_BUTTON3)));
    // Button 3 of the fifth joystick is all that remains, since this player has no key and the
    // pedal no axis. Pressing it gives on or off, with no position in between coming from the
    // device.
    typelist.emplace_back(IPT_PEDAL3, IPG_PLAYER5, 4, "P5_PEDAL3", "%p Pedal 3", EMPTY, EMPTY,
                          seq(code(JOY, 4, SWITCH, NONE, ITEM_ID_BUTTON3)));
    typelist.emplace_back(IPT_PEDAL3, IPG_PLAYER6, 5, "P6_PEDAL3", "%p Pedal 3", EMPTY, EMPTY,
                          seq(code(JOY, 5, SWITCH, NONE, ITEM_ID_BUTTON3)));
    typelist.emplace_back(IPT_PEDAL3, IPG_PLAYER7, 6, "P7_PEDAL3", "%p Pedal 3", EMPTY, EMPTY,
                          seq(code(JOY, 6, SWITCH, NONE, ITEM_ID_BUTTON3)));
    typelist.emplace_back(IPT_PEDAL3, IPG_PLAYER8, 7, "P8_PEDAL3", "%p Pedal 3", EMPTY, EMPTY,
                          seq(code(JOY, 7, SWITCH, NONE, ITEM_ID_BUTTON3)));
    typelist.emplace_back(IPT_PEDAL3, IPG_PLAYER9, 8, "P9_PEDAL3", "%p Pedal 3", EMPTY, EMPTY,
                          seq(code(JOY, 8, SWITCH, NONE, ITEM_ID_BUTTON3)));
    typelist.emplace_back(IPT_PEDAL3, IPG_PLAYER10, 9, "P10_PEDAL3", "%p Pedal 3", EMPTY, EMPTY,
                          seq(code(JOY, 9, SWITCH, NONE, ITEM_ID_BUTTON3)));
}

// The axis sequence accepts the joystick's position or the mouse's movement along X. The second
// sequence holds the left key and the third the right key; exchanging them would reverse the keys
// while the stick kept its sense. The keys are the players' own left and right: the arrows, D and
// G, J and L.
void emplace_core_types_paddle(std::vector<input_type_entry> &typelist)
{
    // From here on the analog names drop %p and number themselves: plain "Paddle" for player 1,
    // then "Paddle 2" to "Paddle 10". The first one carries no number, so the player cannot be
    // read from the name by taking its last word; the token and the index are reliable for that.
    typelist.emplace_back(
        IPT_PADDLE, IPG_PLAYER1, 0, "P1_PADDLE", "Paddle",
        seq(code(JOY, 0, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 0, RELATIVE, NONE, ITEM_ID_XAXIS)),
        seq(key(ITEM_ID_LEFT)), seq(key(ITEM_ID_RIGHT)));
    typelist.emplace_back(
        IPT_PADDLE, IPG_PLAYER2, 1, "P2_PADDLE", "Paddle 2",
        seq(code(JOY, 1, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 1, RELATIVE, NONE, ITEM_ID_XAXIS)),
        seq(key(ITEM_ID_D)), seq(key(ITEM_ID_G)));
    typelist.emplace_back(
        IPT_PADDLE, IPG_PLAYER3, 2, "P3_PADDLE", "Paddle 3",
        seq(code(JOY, 2, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 2, RELATIVE, NONE, ITEM_ID_XAXIS)),
        seq(key(ITEM_ID_J)), seq(key(ITEM_ID_L)));
    // Both key sequences are EMPTY from player 4 on. That player does have keypad 4 and 6 for the
    // digital joystick, but they are not repeated for the paddle, which needs a joystick or a
    // mouse of index 3.
    typelist.emplace_back(
        IPT_PADDLE, IPG_PLAYER4, 3, "P4_PADDLE", "Paddle 4",
        seq(code(JOY, 3, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 3, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_PADDLE, IPG_PLAYER5, 4, "P5_PADDLE", "Paddle 5",
        seq(code(JOY, 4, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 4, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_PADDLE, IPG_PLAYER6, 5, "P6_PADDLE", "Paddle 6",
        seq(code(JOY, 5, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 5, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_PADDLE, IPG_PLAYER7, 6, "P7_PADDLE", "Paddle 7",
        seq(code(JOY, 6, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 6, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_PADDLE, IPG_PLAYER8, 7, "P8_PADDLE", "Paddle 8",
        seq(code(JOY, 7, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 7, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_PADDLE, IPG_PLAYER9, 8, "P9_PADDLE", "Paddle 9",
        seq(code(JOY, 8, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 8, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_PADDLE, IPG_PLAYER10, 9, "P10_PADDLE", "Paddle 10",
        seq(code(JOY, 9, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 9, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
}

// The vertical counterpart: Y axis, and up and down in place of left and right. Up takes the
// second position and down the third, so up corresponds to left of the horizontal builder. New
// vertical rows have to keep that order to move the same way as their neighbours.
void emplace_core_types_paddle_v(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(
        IPT_PADDLE_V, IPG_PLAYER1, 0, "P1_PADDLE_V", "Paddle V",
        seq(code(JOY, 0, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 0, RELATIVE, NONE, ITEM_ID_YAXIS)),
        seq(key(ITEM_ID_UP)), seq(key(ITEM_ID_DOWN)));
    typelist.emplace_back(
        IPT_PADDLE_V, IPG_PLAYER2, 1, "P2_PADDLE_V", "Paddle V 2",
        seq(code(JOY, 1, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 1, RELATIVE, NONE, ITEM_ID_YAXIS)),
        seq(key(ITEM_ID_R)), seq(key(ITEM_ID_F)));
    typelist.emplace_back(
        IPT_PADDLE_V, IPG_PLAYER3, 2, "P3_PADDLE_V", "Paddle V 3",
        seq(code(JOY, 2, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 2, RELATIVE, NONE, ITEM_ID_YAXIS)),
        seq(key(ITEM_ID_I)), seq(key(ITEM_ID_K)));
    // The keypad's 8 and 2 are not used here either, so this paddle moves by stick or mouse. The
    // arguments after the axis must still be given, since three sequences make the row analog.
    typelist.emplace_back(
        IPT_PADDLE_V, IPG_PLAYER4, 3, "P4_PADDLE_V", "Paddle V 4",
        seq(code(JOY, 3, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 3, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_PADDLE_V, IPG_PLAYER5, 4, "P5_PADDLE_V", "Paddle V 5",
        seq(code(JOY, 4, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 4, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_PADDLE_V, IPG_PLAYER6, 5, "P6_PADDLE_V", "Paddle V 6",
        seq(code(JOY, 5, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 5, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_PADDLE_V, IPG_PLAYER7, 6, "P7_PADDLE_V", "Paddle V 7",
        seq(code(JOY, 6, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 6, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_PADDLE_V, IPG_PLAYER8, 7, "P8_PADDLE_V", "Paddle V 8",
        seq(code(JOY, 7, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 7, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_PADDLE_V, IPG_PLAYER9, 8, "P9_PADDLE_V", "Paddle V 9",
        seq(code(JOY, 8, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 8, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_PADDLE_V, IPG_PLAYER10, 9, "P10_PADDLE_V", "Paddle V 10",
        seq(code(JOY, 9, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 9, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
}

// The mouse stands first in the sequence and the joystick second, the reverse of the paddle. The
// positional, dial and X trackball builders have identical sequences player by player, so it is
// the type and not the default that separates them, and a default changed in one builder does not
// reach the other two.
void emplace_core_types_positional(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(
        IPT_POSITIONAL, IPG_PLAYER1, 0, "P1_POSITIONAL", "Positional",
        seq(code(MOUSE, 0, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 0, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
        seq(key(ITEM_ID_LEFT)), seq(key(ITEM_ID_RIGHT)));
    typelist.emplace_back(
        IPT_POSITIONAL, IPG_PLAYER2, 1, "P2_POSITIONAL", "Positional 2",
        seq(code(MOUSE, 1, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 1, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
        seq(key(ITEM_ID_D)), seq(key(ITEM_ID_G)));
    typelist.emplace_back(
        IPT_POSITIONAL, IPG_PLAYER3, 2, "P3_POSITIONAL", "Positional 3",
        seq(code(MOUSE, 2, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 2, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
        seq(key(ITEM_ID_J)), seq(key(ITEM_ID_L)));
    // Mouse and joystick index are both 3, the row's player index. The devices are counted within
    // their class, so this row needs a fourth mouse or a fourth joystick, not both.
    typelist.emplace_back(
        IPT_POSITIONAL, IPG_PLAYER4, 3, "P4_POSITIONAL", "Positional 4",
        seq(code(MOUSE, 3, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 3, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_POSITIONAL, IPG_PLAYER5, 4, "P5_POSITIONAL", "Positional 5",
        seq(code(MOUSE, 4, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 4, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_POSITIONAL, IPG_PLAYER6, 5, "P6_POSITIONAL", "Positional 6",
        seq(code(MOUSE, 5, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 5, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_POSITIONAL, IPG_PLAYER7, 6, "P7_POSITIONAL", "Positional 7",
        seq(code(MOUSE, 6, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 6, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_POSITIONAL, IPG_PLAYER8, 7, "P8_POSITIONAL", "Positional 8",
        seq(code(MOUSE, 7, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 7, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_POSITIONAL, IPG_PLAYER9, 8, "P9_POSITIONAL", "Positional 9",
        seq(code(MOUSE, 8, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 8, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_POSITIONAL, IPG_PLAYER10, 9, "P10_POSITIONAL", "Positional 10",
        seq(code(MOUSE, 9, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 9, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
}

// The Y axis form of the positional control, again with up second and down third. It shares the
// sequences of the vertical dial and the Y trackball, so a machine with two of these for one
// player moves them together by default.
void emplace_core_types_positional_v(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(
        IPT_POSITIONAL_V, IPG_PLAYER1, 0, "P1_POSITIONAL_V", "Positional V",
        seq(code(MOUSE, 0, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 0, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
        seq(key(ITEM_ID_UP)), seq(key(ITEM_ID_DOWN)));
    typelist.emplace_back(
        IPT_POSITIONAL_V, IPG_PLAYER2, 1, "P2_POSITIONAL_V", "Positional V 2",
        seq(code(MOUSE, 1, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 1, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
        seq(key(ITEM_ID_R)), seq(key(ITEM_ID_F)));
    typelist.emplace_back(
        IPT_POSITIONAL_V, IPG_PLAYER3, 2, "P3_POSITIONAL_V", "Positional V 3",
        seq(code(MOUSE, 2, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 2, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
        seq(key(ITEM_ID_I)), seq(key(ITEM_ID_K)));
    typelist.emplace_back(
        IPT_POSITIONAL_V, IPG_PLAYER4, 3, "P4_POSITIONAL_V", "Positional V 4",
        seq(code(MOUSE, 3, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 3, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    // From player 4 to player 10 the rows differ in their numbers alone, and the group, index,
    // token, name and two device indexes change in step: 5, 4, P5, 5 and twice 4 in this one.
    typelist.emplace_back(
        IPT_POSITIONAL_V, IPG_PLAYER5, 4, "P5_POSITIONAL_V", "Positional V 5",
        seq(code(MOUSE, 4, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 4, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_POSITIONAL_V, IPG_PLAYER6, 5, "P6_POSITIONAL_V", "Positional V 6",
        seq(code(MOUSE, 5, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 5, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_POSITIONAL_V, IPG_PLAYER7, 6, "P7_POSITIONAL_V", "Positional V 7",
        seq(code(MOUSE, 6, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 6, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_POSITIONAL_V, IPG_PLAYER8, 7, "P8_POSITIONAL_V", "Positional V 8",
        seq(code(MOUSE, 7, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 7, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_POSITIONAL_V, IPG_PLAYER9, 8, "P9_POSITIONAL_V", "Positional V 9",
        seq(code(MOUSE, 8, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 8, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_POSITIONAL_V, IPG_PLAYER10, 9, "P10_POSITIONAL_V", "Positional V 10",
        seq(code(MOUSE, 9, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 9, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
}

// One row for each of the ten players, with the device index in both codes equal to the player
// index: player 6's dial reads mouse 5 or joystick 5. The mouse gives movement and the stick a
// position, which is why the two codes of one sequence have different item classes.
void emplace_core_types_dial(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(
        IPT_DIAL, IPG_PLAYER1, 0, "P1_DIAL", "Dial",
        seq(code(MOUSE, 0, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 0, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
        seq(key(ITEM_ID_LEFT)), seq(key(ITEM_ID_RIGHT)));
    typelist.emplace_back(
        IPT_DIAL, IPG_PLAYER2, 1, "P2_DIAL", "Dial 2",
        seq(code(MOUSE, 1, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 1, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
        seq(key(ITEM_ID_D)), seq(key(ITEM_ID_G)));
    typelist.emplace_back(
        IPT_DIAL, IPG_PLAYER3, 2, "P3_DIAL", "Dial 3",
        seq(code(MOUSE, 2, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 2, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
        seq(key(ITEM_ID_J)), seq(key(ITEM_ID_L)));
    // No keys from here on. On a computer with one mouse and no joystick, the dials of players 4
    // to 10 cannot be turned by default, and players 2 and 3 depend on their letter keys.
    typelist.emplace_back(
        IPT_DIAL, IPG_PLAYER4, 3, "P4_DIAL", "Dial 4",
        seq(code(MOUSE, 3, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 3, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_DIAL, IPG_PLAYER5, 4, "P5_DIAL", "Dial 5",
        seq(code(MOUSE, 4, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 4, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_DIAL, IPG_PLAYER6, 5, "P6_DIAL", "Dial 6",
        seq(code(MOUSE, 5, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 5, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_DIAL, IPG_PLAYER7, 6, "P7_DIAL", "Dial 7",
        seq(code(MOUSE, 6, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 6, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_DIAL, IPG_PLAYER8, 7, "P8_DIAL", "Dial 8",
        seq(code(MOUSE, 7, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 7, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_DIAL, IPG_PLAYER9, 8, "P9_DIAL", "Dial 9",
        seq(code(MOUSE, 8, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 8, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_DIAL, IPG_PLAYER10, 9, "P10_DIAL", "Dial 10",
        seq(code(MOUSE, 9, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 9, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
}

// The dial read along Y. A player's two dials can be worked from one mouse, sideways for the one
// and up and down for the other, and the keys do not meet either: left and right there, up and
// down here.
void emplace_core_types_dial_v(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(
        IPT_DIAL_V, IPG_PLAYER1, 0, "P1_DIAL_V", "Dial V",
        seq(code(MOUSE, 0, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 0, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
        seq(key(ITEM_ID_UP)), seq(key(ITEM_ID_DOWN)));
    typelist.emplace_back(
        IPT_DIAL_V, IPG_PLAYER2, 1, "P2_DIAL_V", "Dial V 2",
        seq(code(MOUSE, 1, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 1, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
        seq(key(ITEM_ID_R)), seq(key(ITEM_ID_F)));
    typelist.emplace_back(
        IPT_DIAL_V, IPG_PLAYER3, 2, "P3_DIAL_V", "Dial V 3",
        seq(code(MOUSE, 2, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 2, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
        seq(key(ITEM_ID_I)), seq(key(ITEM_ID_K)));
    typelist.emplace_back(
        IPT_DIAL_V, IPG_PLAYER4, 3, "P4_DIAL_V", "Dial V 4",
        seq(code(MOUSE, 3, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 3, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_DIAL_V, IPG_PLAYER5, 4, "P5_DIAL_V", "Dial V 5",
        seq(code(MOUSE, 4, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 4, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_DIAL_V, IPG_PLAYER6, 5, "P6_DIAL_V", "Dial V 6",
        seq(code(MOUSE, 5, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 5, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_DIAL_V, IPG_PLAYER7, 6, "P7_DIAL_V", "Dial V 7",
        seq(code(MOUSE, 6, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 6, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_DIAL_V, IPG_PLAYER8, 7, "P8_DIAL_V", "Dial V 8",
        seq(code(MOUSE, 7, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 7, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_DIAL_V, IPG_PLAYER9, 8, "P9_DIAL_V", "Dial V 9",
        seq(code(MOUSE, 8, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 8, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_DIAL_V, IPG_PLAYER10, 9, "P10_DIAL_V", "Dial V 10",
        seq(code(MOUSE, 9, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 9, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
}

// One ball is spread over two builders: X here, Y in the next. Both rows of a player read the same
// mouse index, and they have to be kept in step, since changing one of them alone would take the
// two axes of one ball from two different mice.
void emplace_core_types_trackball_x(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(
        IPT_TRACKBALL_X, IPG_PLAYER1, 0, "P1_TRACKBALL_X", "Track X",
        seq(code(MOUSE, 0, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 0, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
        seq(key(ITEM_ID_LEFT)), seq(key(ITEM_ID_RIGHT)));
    typelist.emplace_back(
        IPT_TRACKBALL_X, IPG_PLAYER2, 1, "P2_TRACKBALL_X", "Track X 2",
        seq(code(MOUSE, 1, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 1, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
        seq(key(ITEM_ID_D)), seq(key(ITEM_ID_G)));
    typelist.emplace_back(
        IPT_TRACKBALL_X, IPG_PLAYER3, 2, "P3_TRACKBALL_X", "Track X 3",
        seq(code(MOUSE, 2, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 2, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
        seq(key(ITEM_ID_J)), seq(key(ITEM_ID_L)));
    // Player 4's ball needs its own mouse or stick; its key sequences are empty for X and for Y.
    // Up to player 3 a ball can be rolled with the same four keys that steer the digital joystick.
    typelist.emplace_back(
        IPT_TRACKBALL_X, IPG_PLAYER4, 3, "P4_TRACKBALL_X", "Track X 4",
        seq(code(MOUSE, 3, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 3, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_TRACKBALL_X, IPG_PLAYER5, 4, "P5_TRACKBALL_X", "Track X 5",
        seq(code(MOUSE, 4, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 4, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_TRACKBALL_X, IPG_PLAYER6, 5, "P6_TRACKBALL_X", "Track X 6",
        seq(code(MOUSE, 5, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 5, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_TRACKBALL_X, IPG_PLAYER7, 6, "P7_TRACKBALL_X", "Track X 7",
        seq(code(MOUSE, 6, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 6, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_TRACKBALL_X, IPG_PLAYER8, 7, "P8_TRACKBALL_X", "Track X 8",
        seq(code(MOUSE, 7, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 7, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_TRACKBALL_X, IPG_PLAYER9, 8, "P9_TRACKBALL_X", "Track X 9",
        seq(code(MOUSE, 8, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 8, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_TRACKBALL_X, IPG_PLAYER10, 9, "P10_TRACKBALL_X", "Track X 10",
        seq(code(MOUSE, 9, RELATIVE, NONE, ITEM_ID_XAXIS), OR, code(JOY, 9, ABSOLUTE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
}

// Completes the ball with the Y axis. Taken together the two builders use four keys for a player:
// the arrows for player 1, R, F, D and G for player 2, I, K, J and L for player 3.
void emplace_core_types_trackball_y(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(
        IPT_TRACKBALL_Y, IPG_PLAYER1, 0, "P1_TRACKBALL_Y", "Track Y",
        seq(code(MOUSE, 0, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 0, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
        seq(key(ITEM_ID_UP)), seq(key(ITEM_ID_DOWN)));
    typelist.emplace_back(
        IPT_TRACKBALL_Y, IPG_PLAYER2, 1, "P2_TRACKBALL_Y", "Track Y 2",
        seq(code(MOUSE, 1, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 1, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
        seq(key(ITEM_ID_R)), seq(key(ITEM_ID_F)));
    typelist.emplace_back(
        IPT_TRACKBALL_Y, IPG_PLAYER3, 2, "P3_TRACKBALL_Y", "Track Y 3",
        seq(code(MOUSE, 2, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 2, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
        seq(key(ITEM_ID_I)), seq(key(ITEM_ID_K)));
    typelist.emplace_back(
        IPT_TRACKBALL_Y, IPG_PLAYER4, 3, "P4_TRACKBALL_Y", "Track Y 4",
        seq(code(MOUSE, 3, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 3, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_TRACKBALL_Y, IPG_PLAYER5, 4, "P5_TRACKBALL_Y", "Track Y 5",
        seq(code(MOUSE, 4, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 4, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_TRACKBALL_Y, IPG_PLAYER6, 5, "P6_TRACKBALL_Y", "Track Y 6",
        seq(code(MOUSE, 5, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 5, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_TRACKBALL_Y, IPG_PLAYER7, 6, "P7_TRACKBALL_Y", "Track Y 7",
        seq(code(MOUSE, 6, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 6, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_TRACKBALL_Y, IPG_PLAYER8, 7, "P8_TRACKBALL_Y", "Track Y 8",
        seq(code(MOUSE, 7, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 7, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_TRACKBALL_Y, IPG_PLAYER9, 8, "P9_TRACKBALL_Y", "Track Y 9",
        seq(code(MOUSE, 8, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 8, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_TRACKBALL_Y, IPG_PLAYER10, 9, "P10_TRACKBALL_Y", "Track Y 10",
        seq(code(MOUSE, 9, RELATIVE, NONE, ITEM_ID_YAXIS), OR, code(JOY, 9, ABSOLUTE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
}

// The joystick comes first again, as for the paddle. The direction sequences hold a key and no pad
// switch, unlike the digital joystick rows. With the stick's LEFT switch added there, one push of
// the stick would act twice, once through the axis and once as if a key were held.
void emplace_core_types_ad_stick_x(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(
        IPT_AD_STICK_X, IPG_PLAYER1, 0, "P1_AD_STICK_X", "AD Stick X",
        seq(code(JOY, 0, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 0, RELATIVE, NONE, ITEM_ID_XAXIS)),
        seq(key(ITEM_ID_LEFT)), seq(key(ITEM_ID_RIGHT)));
    typelist.emplace_back(
        IPT_AD_STICK_X, IPG_PLAYER2, 1, "P2_AD_STICK_X", "AD Stick X 2",
        seq(code(JOY, 1, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 1, RELATIVE, NONE, ITEM_ID_XAXIS)),
        seq(key(ITEM_ID_D)), seq(key(ITEM_ID_G)));
    typelist.emplace_back(
        IPT_AD_STICK_X, IPG_PLAYER3, 2, "P3_AD_STICK_X", "AD Stick X 3",
        seq(code(JOY, 2, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 2, RELATIVE, NONE, ITEM_ID_XAXIS)),
        seq(key(ITEM_ID_J)), seq(key(ITEM_ID_L)));
    // Player 4 needs a stick or a mouse here. Its digital joystick rows accept the keypad, so a
    // machine that uses JOYSTICK_LEFT can be steered from the keyboard by this player and one that
    // uses AD_STICK_X cannot.
    typelist.emplace_back(
        IPT_AD_STICK_X, IPG_PLAYER4, 3, "P4_AD_STICK_X", "AD Stick X 4",
        seq(code(JOY, 3, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 3, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_AD_STICK_X, IPG_PLAYER5, 4, "P5_AD_STICK_X", "AD Stick X 5",
        seq(code(JOY, 4, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 4, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_AD_STICK_X, IPG_PLAYER6, 5, "P6_AD_STICK_X", "AD Stick X 6",
        seq(code(JOY, 5, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 5, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_AD_STICK_X, IPG_PLAYER7, 6, "P7_AD_STICK_X", "AD Stick X 7",
        seq(code(JOY, 6, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 6, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_AD_STICK_X, IPG_PLAYER8, 7, "P8_AD_STICK_X", "AD Stick X 8",
        seq(code(JOY, 7, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 7, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_AD_STICK_X, IPG_PLAYER9, 8, "P9_AD_STICK_X", "AD Stick X 9",
        seq(code(JOY, 8, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 8, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_AD_STICK_X, IPG_PLAYER10, 9, "P10_AD_STICK_X", "AD Stick X 10",
        seq(code(JOY, 9, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR, code(MOUSE, 9, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY,
        EMPTY);
}

// The Y half of the stick, to be changed together with the X half. The device index matches
// between the two builders for each player, so one joystick supplies both axes of one emulated
// stick.
void emplace_core_types_ad_stick_y(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(
        IPT_AD_STICK_Y, IPG_PLAYER1, 0, "P1_AD_STICK_Y", "AD Stick Y",
        seq(code(JOY, 0, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 0, RELATIVE, NONE, ITEM_ID_YAXIS)),
        seq(key(ITEM_ID_UP)), seq(key(ITEM_ID_DOWN)));
    typelist.emplace_back(
        IPT_AD_STICK_Y, IPG_PLAYER2, 1, "P2_AD_STICK_Y", "AD Stick Y 2",
        seq(code(JOY, 1, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 1, RELATIVE, NONE, ITEM_ID_YAXIS)),
        seq(key(ITEM_ID_R)), seq(key(ITEM_ID_F)));
    typelist.emplace_back(
        IPT_AD_STICK_Y, IPG_PLAYER3, 2, "P3_AD_STICK_Y", "AD Stick Y 3",
        seq(code(JOY, 2, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 2, RELATIVE, NONE, ITEM_ID_YAXIS)),
        seq(key(ITEM_ID_I)), seq(key(ITEM_ID_K)));
    typelist.emplace_back(
        IPT_AD_STICK_Y, IPG_PLAYER4, 3, "P4_AD_STICK_Y", "AD Stick Y 4",
        seq(code(JOY, 3, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 3, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_AD_STICK_Y, IPG_PLAYER5, 4, "P5_AD_STICK_Y", "AD Stick Y 5",
        seq(code(JOY, 4, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 4, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_AD_STICK_Y, IPG_PLAYER6, 5, "P6_AD_STICK_Y", "AD Stick Y 6",
        seq(code(JOY, 5, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 5, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_AD_STICK_Y, IPG_PLAYER7, 6, "P7_AD_STICK_Y", "AD Stick Y 7",
        seq(code(JOY, 6, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 6, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_AD_STICK_Y, IPG_PLAYER8, 7, "P8_AD_STICK_Y", "AD Stick Y 8",
        seq(code(JOY, 7, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 7, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_AD_STICK_Y, IPG_PLAYER9, 8, "P9_AD_STICK_Y", "AD Stick Y 9",
        seq(code(JOY, 8, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 8, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
    typelist.emplace_back(
        IPT_AD_STICK_Y, IPG_PLAYER10, 9, "P10_AD_STICK_Y", "AD Stick Y 10",
        seq(code(JOY, 9, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR, code(MOUSE, 9, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY,
        EMPTY);
}

// The third axis has no mouse alternative and keys for player 1 alone: A in the second position, Z
// in the third. The other nine rows read the joystick's Z axis and nothing else. The first pedal
// takes the same physical axis with NEG, so a machine with both controls has them moved by one
// lever.
void emplace_core_types_ad_stick_z(std::vector<input_type_entry> &typelist)
{
    // A is above Z on a US keyboard, like an up and down pair. Both keys have other defaults on
    // the same keyboard, A as player 2's button 1 and Z as player 1's button 5.
    typelist.emplace_back(IPT_AD_STICK_Z, IPG_PLAYER1, 0, "P1_AD_STICK_Z", "AD Stick Z",
                          seq(code(JOY, 0, ABSOLUTE, NONE, ITEM_ID_ZAXIS)), seq(key(ITEM_ID_A)), seq(key(ITEM_ID_Z)));
    // The keys are missing from player 2 on, whereas the X and Y builders carry them up to player
    // 3. Without a joystick that has a Z axis this control stays still for nine of the ten
    // players.
    typelist.emplace_back(IPT_AD_STICK_Z, IPG_PLAYER2, 1, "P2_AD_STICK_Z", "AD Stick Z 2",
                          seq(code(JOY, 1, ABSOLUTE, NONE, ITEM_ID_ZAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_AD_STICK_Z, IPG_PLAYER3, 2, "P3_AD_STICK_Z", "AD Stick Z 3",
                          seq(code(JOY, 2, ABSOLUTE, NONE, ITEM_ID_ZAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_AD_STICK_Z, IPG_PLAYER4, 3, "P4_AD_STICK_Z", "AD Stick Z 4",
                          seq(code(JOY, 3, ABSOLUTE, NONE, ITEM_ID_ZAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_AD_STICK_Z, IPG_PLAYER5, 4, "P5_AD_STICK_Z", "AD Stick Z 5",
                          seq(code(JOY, 4, ABSOLUTE, NONE, ITEM_ID_ZAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_AD_STICK_Z, IPG_PLAYER6, 5, "P6_AD_STICK_Z", "AD Stick Z 6",
                          seq(code(JOY, 5, ABSOLUTE, NONE, ITEM_ID_ZAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_AD_STICK_Z, IPG_PLAYER7, 6, "P7_AD_STICK_Z", "AD Stick Z 7",
                          seq(code(JOY, 6, ABSOLUTE, NONE, ITEM_ID_ZAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_AD_STICK_Z, IPG_PLAYER8, 7, "P8_AD_STICK_Z", "AD Stick Z 8",
                          seq(code(JOY, 7, ABSOLUTE, NONE, ITEM_ID_ZAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_AD_STICK_Z, IPG_PLAYER9, 8, "P9_AD_STICK_Z", "AD Stick Z 9",
                          seq(code(JOY, 8, ABSOLUTE, NONE, ITEM_ID_ZAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_AD_STICK_Z, IPG_PLAYER10, 9, "P10_AD_STICK_Z", "AD Stick Z 10",
                          seq(code(JOY, 9, ABSOLUTE, NONE, ITEM_ID_ZAXIS)), EMPTY, EMPTY);
}

// Three sources for the aim: the gun's position, the mouse's movement or the joystick's position,
// with an OR between each pair. The indexes are counted separately by class, so player 2 reads gun
// 1, mouse 1 and joystick 1. This is the only pair of builders, X and Y, that reads a gun axis.
void emplace_core_types_lightgun_x(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_LIGHTGUN_X, IPG_PLAYER1, 0, "P1_LIGHTGUN_X", "Lightgun X",
                          seq(code(GUN, 0, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR,
                              code(MOUSE, 0, RELATIVE, NONE, ITEM_ID_XAXIS), OR,
                              code(JOY, 0, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
                          seq(key(ITEM_ID_LEFT)), seq(key(ITEM_ID_RIGHT)));
    typelist.emplace_back(IPT_LIGHTGUN_X, IPG_PLAYER2, 1, "P2_LIGHTGUN_X", "Lightgun X 2",
                          seq(code(GUN, 1, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR,
                              code(MOUSE, 1, RELATIVE, NONE, ITEM_ID_XAXIS), OR,
                              code(JOY, 1, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
                          seq(key(ITEM_ID_D)), seq(key(ITEM_ID_G)));
    typelist.emplace_back(IPT_LIGHTGUN_X, IPG_PLAYER3, 2, "P3_LIGHTGUN_X", "Lightgun X 3",
                          seq(code(GUN, 2, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR,
                              code(MOUSE, 2, RELATIVE, NONE, ITEM_ID_XAXIS), OR,
                              code(JOY, 2, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
                          seq(key(ITEM_ID_J)), seq(key(ITEM_ID_L)));
    // After player 3 there are no keys for the aim. The gun, mouse and joystick alternatives
    // remain up to player 10, although the buttons of players 4 to 10 list no gun button and have
    // to be pressed by other means.
    typelist.emplace_back(IPT_LIGHTGUN_X, IPG_PLAYER4, 3, "P4_LIGHTGUN_X", "Lightgun X 4",
                          seq(code(GUN, 3, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR,
                              code(MOUSE, 3, RELATIVE, NONE, ITEM_ID_XAXIS), OR,
                              code(JOY, 3, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
                          EMPTY, EMPTY);
    typelist.emplace_back(IPT_LIGHTGUN_X, IPG_PLAYER5, 4, "P5_LIGHTGUN_X", "Lightgun X 5",
                          seq(code(GUN, 4, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR,
                              code(MOUSE, 4, RELATIVE, NONE, ITEM_ID_XAXIS), OR,
                              code(JOY, 4, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
                          EMPTY, EMPTY);
    typelist.emplace_back(IPT_LIGHTGUN_X, IPG_PLAYER6, 5, "P6_LIGHTGUN_X", "Lightgun X 6",
                          seq(code(GUN, 5, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR,
                              code(MOUSE, 5, RELATIVE, NONE, ITEM_ID_XAXIS), OR,
                              code(JOY, 5, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
                          EMPTY, EMPTY);
    typelist.emplace_back(IPT_LIGHTGUN_X, IPG_PLAYER7, 6, "P7_LIGHTGUN_X", "Lightgun X 7",
                          seq(code(GUN, 6, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR,
                              code(MOUSE, 6, RELATIVE, NONE, ITEM_ID_XAXIS), OR,
                              code(JOY, 6, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
                          EMPTY, EMPTY);
    typelist.emplace_back(IPT_LIGHTGUN_X, IPG_PLAYER8, 7, "P8_LIGHTGUN_X", "Lightgun X 8",
                          seq(code(GUN, 7, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR,
                              code(MOUSE, 7, RELATIVE, NONE, ITEM_ID_XAXIS), OR,
                              code(JOY, 7, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
                          EMPTY, EMPTY);
    typelist.emplace_back(IPT_LIGHTGUN_X, IPG_PLAYER9, 8, "P9_LIGHTGUN_X", "Lightgun X 9",
                          seq(code(GUN, 8, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR,
                              code(MOUSE, 8, RELATIVE, NONE, ITEM_ID_XAXIS), OR,
                              code(JOY, 8, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
                          EMPTY, EMPTY);
    typelist.emplace_back(IPT_LIGHTGUN_X, IPG_PLAYER10, 9, "P10_LIGHTGUN_X", "Lightgun X 10",
                          seq(code(GUN, 9, ABSOLUTE, NONE, ITEM_ID_XAXIS), OR,
                              code(MOUSE, 9, RELATIVE, NONE, ITEM_ID_XAXIS), OR,
                              code(JOY, 9, ABSOLUTE, NONE, ITEM_ID_XAXIS)),
                          EMPTY, EMPTY);
}

// The vertical half of the aim, from the same three devices as the X row of the player. Up is
// second and down third, as in the other Y builders. If a source is added to one half, it belongs
// in the other too, or that source would move the sight along one axis alone.
void emplace_core_types_lightgun_y(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_LIGHTGUN_Y, IPG_PLAYER1, 0, "P1_LIGHTGUN_Y", "Lightgun Y",
                          seq(code(GUN, 0, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR,
                              code(MOUSE, 0, RELATIVE, NONE, ITEM_ID_YAXIS), OR,
                              code(JOY, 0, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
                          seq(key(ITEM_ID_UP)), seq(key(ITEM_ID_DOWN)));
    typelist.emplace_back(IPT_LIGHTGUN_Y, IPG_PLAYER2, 1, "P2_LIGHTGUN_Y", "Lightgun Y 2",
                          seq(code(GUN, 1, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR,
                              code(MOUSE, 1, RELATIVE, NONE, ITEM_ID_YAXIS), OR,
                              code(JOY, 1, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
                          seq(key(ITEM_ID_R)), seq(key(ITEM_ID_F)));
    typelist.emplace_back(IPT_LIGHTGUN_Y, IPG_PLAYER3, 2, "P3_LIGHTGUN_Y", "Lightgun Y 3",
                          seq(code(GUN, 2, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR,
                              code(MOUSE, 2, RELATIVE, NONE, ITEM_ID_YAXIS), OR,
                              code(JOY, 2, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
                          seq(key(ITEM_ID_I)), seq(key(ITEM_ID_K)));
    // The empty key sequences come after a three-part axis sequence, so the row still has eight
    // arguments. The indentation shows it: the two EMPTY arguments stand at the level of seq(),
    // outside its closing parenthesis.
    typelist.emplace_back(IPT_LIGHTGUN_Y, IPG_PLAYER4, 3, "P4_LIGHTGUN_Y", "Lightgun Y 4",
                          seq(code(GUN, 3, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR,
                              code(MOUSE, 3, RELATIVE, NONE, ITEM_ID_YAXIS), OR,
                              code(JOY, 3, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
                          EMPTY, EMPTY);
    typelist.emplace_back(IPT_LIGHTGUN_Y, IPG_PLAYER5, 4, "P5_LIGHTGUN_Y", "Lightgun Y 5",
                          seq(code(GUN, 4, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR,
                              code(MOUSE, 4, RELATIVE, NONE, ITEM_ID_YAXIS), OR,
                              code(JOY, 4, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
                          EMPTY, EMPTY);
    typelist.emplace_back(IPT_LIGHTGUN_Y, IPG_PLAYER6, 5, "P6_LIGHTGUN_Y", "Lightgun Y 6",
                          seq(code(GUN, 5, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR,
                              code(MOUSE, 5, RELATIVE, NONE, ITEM_ID_YAXIS), OR,
                              code(JOY, 5, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
                          EMPTY, EMPTY);
    typelist.emplace_back(IPT_LIGHTGUN_Y, IPG_PLAYER7, 6, "P7_LIGHTGUN_Y", "Lightgun Y 7",
                          seq(code(GUN, 6, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR,
                              code(MOUSE, 6, RELATIVE, NONE, ITEM_ID_YAXIS), OR,
                              code(JOY, 6, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
                          EMPTY, EMPTY);
    typelist.emplace_back(IPT_LIGHTGUN_Y, IPG_PLAYER8, 7, "P8_LIGHTGUN_Y", "Lightgun Y 8",
                          seq(code(GUN, 7, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR,
                              code(MOUSE, 7, RELATIVE, NONE, ITEM_ID_YAXIS), OR,
                              code(JOY, 7, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
                          EMPTY, EMPTY);
    typelist.emplace_back(IPT_LIGHTGUN_Y, IPG_PLAYER9, 8, "P9_LIGHTGUN_Y", "Lightgun Y 9",
                          seq(code(GUN, 8, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR,
                              code(MOUSE, 8, RELATIVE, NONE, ITEM_ID_YAXIS), OR,
                              code(JOY, 8, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
                          EMPTY, EMPTY);
    typelist.emplace_back(IPT_LIGHTGUN_Y, IPG_PLAYER10, 9, "P10_LIGHTGUN_Y", "Lightgun Y 10",
                          seq(code(GUN, 9, ABSOLUTE, NONE, ITEM_ID_YAXIS), OR,
                              code(MOUSE, 9, RELATIVE, NONE, ITEM_ID_YAXIS), OR,
                              code(JOY, 9, ABSOLUTE, NONE, ITEM_ID_YAXIS)),
                          EMPTY, EMPTY);
}

// The mouse is the only axis source; unlike the dial and trackball builders there is no joystick
// alternative. If a mouse of the right index is absent, the left and right keys of players 1 to 3
// are what is left, and players 4 to 10 have no other way in by default.
void emplace_core_types_mouse_x(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_MOUSE_X, IPG_PLAYER1, 0, "P1_MOUSE_X", "Mouse X",
                          seq(code(MOUSE, 0, RELATIVE, NONE, ITEM_ID_XAXIS)), seq(key(ITEM_ID_LEFT)),
                          seq(key(ITEM_ID_RIGHT)));
    typelist.emplace_back(IPT_MOUSE_X, IPG_PLAYER2, 1, "P2_MOUSE_X", "Mouse X 2",
                          seq(code(MOUSE, 1, RELATIVE, NONE, ITEM_ID_XAXIS)), seq(key(ITEM_ID_D)), seq(key(ITEM_ID_G)));
    typelist.emplace_back(IPT_MOUSE_X, IPG_PLAYER3, 2, "P3_MOUSE_X", "Mouse X 3",
                          seq(code(MOUSE, 2, RELATIVE, NONE, ITEM_ID_XAXIS)), seq(key(ITEM_ID_J)), seq(key(ITEM_ID_L)));
    typelist.emplace_back(IPT_MOUSE_X, IPG_PLAYER4, 3, "P4_MOUSE_X", "Mouse X 4",
                          seq(code(MOUSE, 3, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_MOUSE_X, IPG_PLAYER5, 4, "P5_MOUSE_X", "Mouse X 5",
                          seq(code(MOUSE, 4, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_MOUSE_X, IPG_PLAYER6, 5, "P6_MOUSE_X", "Mouse X 6",
                          seq(code(MOUSE, 5, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_MOUSE_X, IPG_PLAYER7, 6, "P7_MOUSE_X", "Mouse X 7",
                          seq(code(MOUSE, 6, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_MOUSE_X, IPG_PLAYER8, 7, "P8_MOUSE_X", "Mouse X 8",
                          seq(code(MOUSE, 7, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_MOUSE_X, IPG_PLAYER9, 8, "P9_MOUSE_X", "Mouse X 9",
                          seq(code(MOUSE, 8, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_MOUSE_X, IPG_PLAYER10, 9, "P10_MOUSE_X", "Mouse X 10",
                          seq(code(MOUSE, 9, RELATIVE, NONE, ITEM_ID_XAXIS)), EMPTY, EMPTY);
}

// The last of the eighteen analog builders. With one row for each of ten players apiece they add
// 180 rows, and all of them use the form with three sequences. The first three builders, the
// pedals, keep %p in their names; the fifteen after them number their names.
void emplace_core_types_mouse_y(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_MOUSE_Y, IPG_PLAYER1, 0, "P1_MOUSE_Y", "Mouse Y",
                          seq(code(MOUSE, 0, RELATIVE, NONE, ITEM_ID_YAXIS)), seq(key(ITEM_ID_UP)),
                          seq(key(ITEM_ID_DOWN)));
    typelist.emplace_back(IPT_MOUSE_Y, IPG_PLAYER2, 1, "P2_MOUSE_Y", "Mouse Y 2",
                          seq(code(MOUSE, 1, RELATIVE, NONE, ITEM_ID_YAXIS)), seq(key(ITEM_ID_R)), seq(key(ITEM_ID_F)));
    typelist.emplace_back(IPT_MOUSE_Y, IPG_PLAYER3, 2, "P3_MOUSE_Y", "Mouse Y 3",
                          seq(code(MOUSE, 2, RELATIVE, NONE, ITEM_ID_YAXIS)), seq(key(ITEM_ID_I)), seq(key(ITEM_ID_K)));
    typelist.emplace_back(IPT_MOUSE_Y, IPG_PLAYER4, 3, "P4_MOUSE_Y", "Mouse Y 4",
                          seq(code(MOUSE, 3, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_MOUSE_Y, IPG_PLAYER5, 4, "P5_MOUSE_Y", "Mouse Y 5",
                          seq(code(MOUSE, 4, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_MOUSE_Y, IPG_PLAYER6, 5, "P6_MOUSE_Y", "Mouse Y 6",
                          seq(code(MOUSE, 5, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_MOUSE_Y, IPG_PLAYER7, 6, "P7_MOUSE_Y", "Mouse Y 7",
                          seq(code(MOUSE, 6, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_MOUSE_Y, IPG_PLAYER8, 7, "P8_MOUSE_Y", "Mouse Y 8",
                          seq(code(MOUSE, 7, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_MOUSE_Y, IPG_PLAYER9, 8, "P9_MOUSE_Y", "Mouse Y 9",
                          seq(code(MOUSE, 8, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY, EMPTY);
    typelist.emplace_back(IPT_MOUSE_Y, IPG_PLAYER10, 9, "P10_MOUSE_Y", "Mouse Y 10",
                          seq(code(MOUSE, 9, RELATIVE, NONE, ITEM_ID_YAXIS)), EMPTY, EMPTY);
}

// Commands of the user interface, in IPG_UI with player index 0. The keys are read from the first
// keyboard, and five rows also accept the first joystick: the four directions and select. Where
// two commands share a key, the plain one needs NOT for each modifier of the other; otherwise it
// would match as well while the modifier is held.
void emplace_core_types_ui(std::vector<input_type_entry> &typelist)
{
    // Tilde with neither Shift held; NOT covers one code, so each Shift has its own. The debugger
    // break in the next row has the same sequence code for code, so one press matches both, and it
    // is for the readers of the two types to see that only one of them acts.
    typelist.emplace_back(IPT_UI_ON_SCREEN_DISPLAY, IPG_UI, 0, "UI_ON_SCREEN_DISPLAY", "On Screen Display",
                          seq(key(ITEM_ID_TILDE), NOT, key(ITEM_ID_LSHIFT), NOT, key(ITEM_ID_RSHIFT)));
    typelist.emplace_back(IPT_UI_DEBUG_BREAK, IPG_UI, 0, "UI_DEBUG_BREAK", "Break in Debugger",
                          seq(key(ITEM_ID_TILDE), NOT, key(ITEM_ID_LSHIFT), NOT, key(ITEM_ID_RSHIFT)));
    // No modifier is excluded here, so Tab matches with or without Shift. It therefore coincides
    // with UI_FOCUS_NEXT for plain Tab and with UI_FOCUS_PREV for Tab with Shift.
    typelist.emplace_back(IPT_UI_CONFIGURE, IPG_UI, 0, "UI_CONFIGURE", "Config Menu", seq(key(ITEM_ID_TAB)));
    // The exact complement of the next row: P with neither Shift pauses, P with either Shift
    // steps. If one of the NOTs were dropped, P with that Shift would match both commands.
    typelist.emplace_back(IPT_UI_PAUSE, IPG_UI, 0, "UI_PAUSE", "Pause",
                          seq(key(ITEM_ID_P), NOT, key(ITEM_ID_LSHIFT), NOT, key(ITEM_ID_RSHIFT)));
    // P has to be repeated in the second alternative. Written as P, left Shift, OR, right Shift,
    // the sequence would mean P with left Shift, or right Shift by itself, and every use of that
    // Shift key would step the machine.
    typelist.emplace_back(IPT_UI_PAUSE_SINGLE, IPG_UI, 0, "UI_PAUSE_SINGLE", "Pause - Single Step",
                          seq(key(ITEM_ID_P), key(ITEM_ID_LSHIFT), OR, key(ITEM_ID_P), key(ITEM_ID_RSHIFT)));
    // Only left Shift counts here, while the two plain tilde rows exclude both Shifts. Tilde with
    // right Shift therefore matches none of the three commands.
    typelist.emplace_back(IPT_UI_REWIND_SINGLE, IPG_UI, 0, "UI_REWIND_SINGLE", "Rewind - Single Step",
                          seq(key(ITEM_ID_TILDE), key(ITEM_ID_LSHIFT)));
    // F3 with either Shift resets the machine, and F3 without one is the soft reset of the next
    // row. The two sequences cannot match at once, a property to keep if either is edited, because
    // both commands would otherwise come from one press.
    typelist.emplace_back(IPT_UI_RESET_MACHINE, IPG_UI, 0, "UI_RESET_MACHINE", "Reset Machine",
                          seq(key(ITEM_ID_F3), key(ITEM_ID_LSHIFT), OR, key(ITEM_ID_F3), key(ITEM_ID_RSHIFT)));
    typelist.emplace_back(IPT_UI_SOFT_RESET, IPG_UI, 0, "UI_SOFT_RESET", "Soft Reset",
                          seq(key(ITEM_ID_F3), NOT, key(ITEM_ID_LSHIFT), NOT, key(ITEM_ID_RSHIFT)));
    // F4 stands alone with no NOT, like F6, F8, F9, F10 and Insert in the rows nearby. These
    // commands match whatever Shift, Control or Alt is doing, so giving one of these keys a
    // second, shifted command means adding exclusions to the existing row first.
    typelist.emplace_back(IPT_UI_SHOW_GFX, IPG_UI, 0, "UI_SHOW_GFX", "Show Decoded Graphics", seq(key(ITEM_ID_F4)));
    typelist.emplace_back(IPT_UI_FRAMESKIP_DEC, IPG_UI, 0, "UI_FRAMESKIP_DEC", "Frameskip Dec", seq(key(ITEM_ID_F8)));
    typelist.emplace_back(IPT_UI_FRAMESKIP_INC, IPG_UI, 0, "UI_FRAMESKIP_INC", "Frameskip Inc", seq(key(ITEM_ID_F9)));
    typelist.emplace_back(IPT_UI_THROTTLE, IPG_UI, 0, "UI_THROTTLE", "Throttle", seq(key(ITEM_ID_F10)));
    typelist.emplace_back(IPT_UI_FAST_FORWARD, IPG_UI, 0, "UI_FAST_FORWARD", "Fast Forward", seq(key(ITEM_ID_INSERT)));
    // Excludes left Shift and not the right one. Its counterpart is UI_SHOW_PROFILER further down,
    // F11 with left Shift, so F11 with right Shift still matches this row.
    typelist.emplace_back(IPT_UI_SHOW_FPS, IPG_UI, 0, "UI_SHOW_FPS", "Show FPS",
                          seq(key(ITEM_ID_F11), NOT, key(ITEM_ID_LSHIFT)));
    // F12 divides into three commands. Without left Shift it is a snapshot, with left Shift an MNG
    // recording, with left Shift and left Control an AVI recording. F12 with left Control and no
    // left Shift is still a snapshot, since Control is not excluded here.
    typelist.emplace_back(IPT_UI_SNAPSHOT, IPG_UI, 0, "UI_SNAPSHOT", "Save Snapshot",
                          seq(key(ITEM_ID_F12), NOT, key(ITEM_ID_LSHIFT)));
    // The NOT on left Control separates this from the AVI row, whose chord contains both keys of
    // this one. Without it, starting an AVI recording would match the MNG command as well.
    typelist.emplace_back(IPT_UI_RECORD_MNG, IPG_UI, 0, "UI_RECORD_MNG", "Record MNG",
                          seq(key(ITEM_ID_F12), key(ITEM_ID_LSHIFT), NOT, key(ITEM_ID_LCONTROL)));
    // Three codes with no OR between them: all three keys have to be down. Their order in the
    // sequence does not express an order of pressing.
    typelist.emplace_back(IPT_UI_RECORD_AVI, IPG_UI, 0, "UI_RECORD_AVI", "Record AVI",
                          seq(key(ITEM_ID_F12), key(ITEM_ID_LSHIFT), key(ITEM_ID_LCONTROL)));
    typelist.emplace_back(IPT_UI_TOGGLE_CHEAT, IPG_UI, 0, "UI_TOGGLE_CHEAT", "Toggle Cheat", seq(key(ITEM_ID_F6)));
    // Three alternatives: the arrow key, the stick's Y axis read as a switch, and the hat of the
    // same joystick. Only the four direction rows here use hat items; the players' own direction
    // rows read the stick axes and leave the hat out.
    typelist.emplace_back(IPT_UI_UP, IPG_UI, 0, "UI_UP", "UI Up",
                          seq(key(ITEM_ID_UP), OR, code(JOY, 0, SWITCH, UP, ITEM_ID_YAXIS), OR,
                              code(JOY, 0, SWITCH, NONE, ITEM_ID_HAT1UP)));
    typelist.emplace_back(IPT_UI_DOWN, IPG_UI, 0, "UI_DOWN", "UI Down",
                          seq(key(ITEM_ID_DOWN), OR, code(JOY, 0, SWITCH, DOWN, ITEM_ID_YAXIS), OR,
                              code(JOY, 0, SWITCH, NONE, ITEM_ID_HAT1DOWN)));
    typelist.emplace_back(IPT_UI_LEFT, IPG_UI, 0, "UI_LEFT", "UI Left",
                          seq(key(ITEM_ID_LEFT), OR, code(JOY, 0, SWITCH, LEFT, ITEM_ID_XAXIS), OR,
                              code(JOY, 0, SWITCH, NONE, ITEM_ID_HAT1LEFT)));
    // Like the other three directions this reads joystick 0, so by default the pads of the other
    // players do not move through the menus. The arrow keys, stick and hat are also independent of
    // each other, and one of them held is enough.
    typelist.emplace_back(IPT_UI_RIGHT, IPG_UI, 0, "UI_RIGHT", "UI Right",
                          seq(key(ITEM_ID_RIGHT), OR, code(JOY, 0, SWITCH, RIGHT, ITEM_ID_XAXIS), OR,
                              code(JOY, 0, SWITCH, NONE, ITEM_ID_HAT1RIGHT)));
    // Home, End, Page Up and Page Down are keyboard commands without a pad alternative, so long
    // lists are walked step by step from a joystick.
    typelist.emplace_back(IPT_UI_HOME, IPG_UI, 0, "UI_HOME", "UI Home", seq(key(ITEM_ID_HOME)));
    typelist.emplace_back(IPT_UI_END, IPG_UI, 0, "UI_END", "UI End", seq(key(ITEM_ID_END)));
    typelist.emplace_back(IPT_UI_PAGE_UP, IPG_UI, 0, "UI_PAGE_UP", "UI Page Up", seq(key(ITEM_ID_PGUP)));
    typelist.emplace_back(IPT_UI_PAGE_DOWN, IPG_UI, 0, "UI_PAGE_DOWN", "UI Page Down", seq(key(ITEM_ID_PGDN)));
    // Tab with neither Shift goes forward, Tab with either Shift goes back in the next row.
    // Excluding both Shifts here is what stops a shifted Tab from matching next and previous at
    // once.
    typelist.emplace_back(IPT_UI_FOCUS_NEXT, IPG_UI, 0, "UI_FOCUS_NEXT", "UI Focus Next",
                          seq(key(ITEM_ID_TAB), NOT, key(ITEM_ID_LSHIFT), NOT, key(ITEM_ID_RSHIFT)));
    typelist.emplace_back(IPT_UI_FOCUS_PREV, IPG_UI, 0, "UI_FOCUS_PREV", "UI Focus Previous",
                          seq(key(ITEM_ID_TAB), key(ITEM_ID_LSHIFT), OR, key(ITEM_ID_TAB), key(ITEM_ID_RSHIFT)));
    // The two NOTs belong to the first alternative alone, the main Enter key, and end at the first
    // OR. With Alt held, Enter does not select, but pad button 1 and keypad Enter still do. To
    // block Alt for keypad Enter too, the exclusions would have to be written again after the last
    // OR.
    typelist.emplace_back(IPT_UI_SELECT, IPG_UI, 0, "UI_SELECT", "UI Select",
                          seq(key(ITEM_ID_ENTER), NOT, key(ITEM_ID_LALT), NOT, key(ITEM_ID_RALT), OR,
                              code(JOY, 0, SWITCH, NONE, ITEM_ID_BUTTON1), OR, key(ITEM_ID_ENTER_PAD)));
    // Escape has no pad alternative although select has one, so a menu can be entered from the
    // joystick by default but not cancelled from it.
    typelist.emplace_back(IPT_UI_CANCEL, IPG_UI, 0, "UI_CANCEL", "UI Cancel", seq(key(ITEM_ID_ESC)));
    // Space is player 1's button 3 and the mahjong chi as well. No modifier is required or
    // excluded.
    typelist.emplace_back(IPT_UI_DISPLAY_COMMENT, IPG_UI, 0, "UI_DISPLAY_COMMENT", "UI Display Comment",
                          seq(key(ITEM_ID_SPACE)));
    typelist.emplace_back(IPT_UI_CLEAR, IPG_UI, 0, "UI_CLEAR", "UI Clear", seq(key(ITEM_ID_DEL)));
    // Zoom uses equals, minus and 0 without modifiers. The same three keys are SERVICE4, SERVICE3
    // and SERVICE2 among the machine switches.
    typelist.emplace_back(IPT_UI_ZOOM_IN, IPG_UI, 0, "UI_ZOOM_IN", "UI Zoom In", seq(key(ITEM_ID_EQUALS)));
    typelist.emplace_back(IPT_UI_ZOOM_OUT, IPG_UI, 0, "UI_ZOOM_OUT", "UI Zoom Out", seq(key(ITEM_ID_MINUS)));
    typelist.emplace_back(IPT_UI_ZOOM_DEFAULT, IPG_UI, 0, "UI_ZOOM_DEFAULT", "UI Default Zoom", seq(key(ITEM_ID_0)));
    // The two brace keys are neighbours and lead to the previous and the next group. No other row
    // in the table uses them.
    typelist.emplace_back(IPT_UI_PREV_GROUP, IPG_UI, 0, "UI_PREV_GROUP", "UI Previous Group",
                          seq(key(ITEM_ID_OPENBRACE)));
    typelist.emplace_back(IPT_UI_NEXT_GROUP, IPG_UI, 0, "UI_NEXT_GROUP", "UI Next Group", seq(key(ITEM_ID_CLOSEBRACE)));
    // A bare letter as a command: R is also player 2's up. Unlike the Alt commands further down,
    // it has no modifier to set it apart from play.
    typelist.emplace_back(IPT_UI_ROTATE, IPG_UI, 0, "UI_ROTATE", "UI Rotate", seq(key(ITEM_ID_R)));
    // The counterpart of UI_SHOW_FPS, which excludes exactly this left Shift. Right Shift does not
    // open the profiler.
    typelist.emplace_back(IPT_UI_SHOW_PROFILER, IPG_UI, 0, "UI_SHOW_PROFILER", "Show Profiler",
                          seq(key(ITEM_ID_F11), key(ITEM_ID_LSHIFT)));
    // Scroll Lock with neither Shift. The shifted form is UI_PASTE, two rows on, which accepts
    // either Shift, so the pair divides the key completely and never matches together.
    typelist.emplace_back(IPT_UI_TOGGLE_UI, IPG_UI, 0, "UI_TOGGLE_UI", "UI Toggle",
                          seq(key(ITEM_ID_SCRLOCK), NOT, key(ITEM_ID_LSHIFT), NOT, key(ITEM_ID_RSHIFT)));
    // A chord of two modifier keys, both on the right-hand side; one of them alone does not match,
    // and neither do the left-hand Control and Alt. Each key taken singly has other defaults, for
    // instance right Control as player 3's button 1.
    typelist.emplace_back(IPT_UI_RELEASE_POINTER, IPG_UI, 0, "UI_RELEASE_POINTER", "UI Release Pointer",
                          seq(key(ITEM_ID_RCONTROL), key(ITEM_ID_RALT)));
    typelist.emplace_back(
        IPT_UI_PASTE, IPG_UI, 0, "UI_PASTE", "UI Paste Text",
        seq(key(ITEM_ID_SCRLOCK), key(ITEM_ID_LSHIFT), OR, key(ITEM_ID_SCRLOCK), key(ITEM_ID_RSHIFT)));
    // Mind which half is which: F7 with either Shift saves, and plain F7 in the next row loads.
    // The load row excludes both Shifts, so a single press cannot match save and load together.
    typelist.emplace_back(IPT_UI_SAVE_STATE, IPG_UI, 0, "UI_SAVE_STATE", "Save State",
                          seq(key(ITEM_ID_F7), key(ITEM_ID_LSHIFT), OR, key(ITEM_ID_F7), key(ITEM_ID_RSHIFT)));
    typelist.emplace_back(IPT_UI_LOAD_STATE, IPG_UI, 0, "UI_LOAD_STATE", "Load State",
                          seq(key(ITEM_ID_F7), NOT, key(ITEM_ID_LSHIFT), NOT, key(ITEM_ID_RSHIFT)));
    // F2 with neither Shift. F2 is also the default of the machine's service and power off
    // switches, so on a machine with a tape and a service switch the press reaches both.
    typelist.emplace_back(IPT_UI_TAPE_START, IPG_UI, 0, "UI_TAPE_START", "UI (First) Tape Start",
                          seq(key(ITEM_ID_F2), NOT, key(ITEM_ID_LSHIFT), NOT, key(ITEM_ID_RSHIFT)));
    // Left Shift only. As the start row excludes both Shifts, F2 with right Shift matches neither
    // tape command.
    typelist.emplace_back(IPT_UI_TAPE_STOP, IPG_UI, 0, "UI_TAPE_STOP", "UI (First) Tape Stop",
                          seq(key(ITEM_ID_F2), key(ITEM_ID_LSHIFT)));
    // Left Alt with a letter, here D, then F and E in the next two rows; right Alt does not count.
    // The letters alone are player 2's left, down and button 5, and left Alt is player 1's button
    // 2. Those rows exclude nothing, so the chord matches them at the same time.
    typelist.emplace_back(IPT_UI_DATS, IPG_UI, 0, "UI_DATS", "UI External DAT View",
                          seq(key(ITEM_ID_LALT), key(ITEM_ID_D)));
    typelist.emplace_back(IPT_UI_FAVORITES, IPG_UI, 0, "UI_FAVORITES", "UI Add/Remove favorite",
                          seq(key(ITEM_ID_LALT), key(ITEM_ID_F)));
    typelist.emplace_back(IPT_UI_EXPORT, IPG_UI, 0, "UI_EXPORT", "UI Export List",
                          seq(key(ITEM_ID_LALT), key(ITEM_ID_E)));
    // F1 with neither Shift, while power on and memory reset take F1 without regard to Shift. F1
    // with Shift therefore still matches those machine switches, but not the audit.
    typelist.emplace_back(IPT_UI_AUDIT, IPG_UI, 0, "UI_AUDIT", "UI Audit Media",
                          seq(key(ITEM_ID_F1), NOT, key(ITEM_ID_LSHIFT), NOT, key(ITEM_ID_RSHIFT)));
}

// Sixteen numbered slots that carry a type and a token but no default and no display name. The
// name is a null pointer, not an empty text, so anything that prints or formats the names of the
// table has to test for null before using one.
void emplace_core_types_osd(std::vector<input_type_entry> &typelist)
{
    // Filed with the user interface commands in IPG_UI, which means that a walk through that group
    // meets these nameless rows after the real commands. The single EMPTY makes them digital rows,
    // like the commands before them.
    typelist.emplace_back(IPT_OSD_1, IPG_UI, 0, "OSD_1", nullptr, EMPTY);
    typelist.emplace_back(IPT_OSD_2, IPG_UI, 0, "OSD_2", nullptr, EMPTY);
    typelist.emplace_back(IPT_OSD_3, IPG_UI, 0, "OSD_3", nullptr, EMPTY);
    typelist.emplace_back(IPT_OSD_4, IPG_UI, 0, "OSD_4", nullptr, EMPTY);
    typelist.emplace_back(IPT_OSD_5, IPG_UI, 0, "OSD_5", nullptr, EMPTY);
    typelist.emplace_back(IPT_OSD_6, IPG_UI, 0, "OSD_6", nullptr, EMPTY);
    typelist.emplace_back(IPT_OSD_7, IPG_UI, 0, "OSD_7", nullptr, EMPTY);
    typelist.emplace_back(IPT_OSD_8, IPG_UI, 0, "OSD_8", nullptr, EMPTY);
    typelist.emplace_back(IPT_OSD_9, IPG_UI, 0, "OSD_9", nullptr, EMPTY);
    typelist.emplace_back(IPT_OSD_10, IPG_UI, 0, "OSD_10", nullptr, EMPTY);
    typelist.emplace_back(IPT_OSD_11, IPG_UI, 0, "OSD_11", nullptr, EMPTY);
    typelist.emplace_back(IPT_OSD_12, IPG_UI, 0, "OSD_12", nullptr, EMPTY);
    typelist.emplace_back(IPT_OSD_13, IPG_UI, 0, "OSD_13", nullptr, EMPTY);
    typelist.emplace_back(IPT_OSD_14, IPG_UI, 0, "OSD_14", nullptr, EMPTY);
    typelist.emplace_back(IPT_OSD_15, IPG_UI, 0, "OSD_15", nullptr, EMPTY);
    typelist.emplace_back(IPT_OSD_16, IPG_UI, 0, "OSD_16", nullptr, EMPTY);
}

// Seven types that a port can carry without being a control to press, such as DIP switches,
// configuration settings and adjusters. They are kept apart by IPG_INVALID, have no name and no
// default, and their token is the only text in the row. Selecting rows by group leaves them out; a
// walk over the whole table meets them and their null names.
void emplace_core_types_invalid(std::vector<input_type_entry> &typelist)
{
    typelist.emplace_back(IPT_UNKNOWN, IPG_INVALID, 0, "UNKNOWN", nullptr, EMPTY);
    typelist.emplace_back(IPT_UNUSED, IPG_INVALID, 0, "UNUSED", nullptr, EMPTY);
    typelist.emplace_back(IPT_SPECIAL, IPG_INVALID, 0, "SPECIAL", nullptr, EMPTY);
    // IPT_OTHER is a type, whereas IPG_OTHER is the group of the start, coin and machine switches.
    // This row is not in that group, so the similar names must not be taken for each other when
    // filtering the table.
    typelist.emplace_back(IPT_OTHER, IPG_INVALID, 0, "OTHER", nullptr, EMPTY);
    typelist.emplace_back(IPT_ADJUSTER, IPG_INVALID, 0, "ADJUSTER", nullptr, EMPTY);
    typelist.emplace_back(IPT_DIPSWITCH, IPG_INVALID, 0, "DIPSWITCH", nullptr, EMPTY);
    typelist.emplace_back(IPT_CONFIG, IPG_INVALID, 0, "CONFIG", nullptr, EMPTY);
}

} // namespace emu::detail
