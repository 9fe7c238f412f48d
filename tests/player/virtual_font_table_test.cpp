// The virtual font name table and the reader of its mappings.
#include "player/VirtualFontMapping.h"
#include "player/VirtualFontNameTable.h"

#include "platform/core/Message.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs one loop of the message pump if one exists. The table's change notices reach listeners only
// from there.
void pump()
{
    if (auto* p = nuvo::core::MessagePump::getInstance())
        p->onLoop();
}

class Counter : public nuvo::core::ChangeListener {
public:
    void onChange(const nuvo::core::ChangeEvent& e) override
    {
        ++changes;
        source = e.source;
    }
    int changes = 0;
    void* source = nullptr;
};

struct Parsed {
    const char* text;
    bool valid;
    const char* name;
    const char* display;
    int32_t flags;
    const char* face;
};

} // namespace

// Fields are name, display text, flags and default face, split by colons. FIXED gives 1 and
// VARIABLE 2, joined by '+' into 3. A leading '+' is accepted, but a trailing or doubled '+', a
// lowercase name or an unknown name makes the text invalid. Any text after the fourth colon is
// dropped.
TEST(VirtualFontMapping, ParsesNamesFlagsAndFaces)
{
    // A Japanese name and display text; the byte after a lead byte belongs to its character.
    const Parsed cases[] = {
        {"Gothic:Sans face:VARIABLE:Plain Sans", true, "Gothic", "Sans face", 2, "Plain Sans"},
        {"Mono::FIXED+VARIABLE:Plain Mono", true, "Mono", "", 3, "Plain Mono"},
        {"Mono::+FIXED:Plain Mono", true, "Mono", "", 1, "Plain Mono"},
        {"Mono::FIXED+:Plain Mono", false, "", "", 0, ""},
        {"Mono::BOLD:Plain Mono", false, "", "", 0, ""},
        {"Mono::fixed:Plain Mono", false, "", "", 0, ""},
        {"Mono::FIXED++VARIABLE:Plain Mono", false, "", "", 0, ""},
        {"Serif", true, "Serif", "", 0, ""},
        {"", true, "", "", 0, ""},
        {"A:B:VARIABLE:Face:with colon", true, "A", "B", 2, "Face"},
        {"\x83\x53\x83\x56\x83\x62\x83\x4E:\x95\x5C\x8E\xA6:FIXED:IPAGothic", true,
         "\x83\x53\x83\x56\x83\x62\x83\x4E", "\x95\x5C\x8E\xA6", 1, "IPAGothic"},
        {"N:\x81+:VARIABLE:F", true, "N", "\x81+", 2, "F"},
    };
    // Fields are compared only for texts that should parse; a fresh mapping is used each time.
    for (const Parsed& c : cases) {
        qel::VirtualFontMapping m;
        EXPECT_EQ(qel::parseVirtualFontMapping(c.text, m), c.valid) << c.text;
        if (!c.valid)
            continue;
        EXPECT_EQ(m.name, c.name) << c.text;
        EXPECT_EQ(m.displayText, c.display) << c.text;
        EXPECT_EQ(m.flags, c.flags) << c.text;
        EXPECT_EQ(m.defaultFace, c.face) << c.text;
    }
}

// Reading skips the integer and the text with BOLD, so five elements give three mappings. Gothic
// appears twice, so the table ends with two entries. A null option leaves the table unchanged.
TEST(VirtualFontMapping, OptionFillsTheTableSkippingBadElements)
{
    auto tuple = std::make_shared<qel::ZetOptionTuple>();
    tuple->append(std::make_shared<qel::ZetOptionString>("Gothic:Sans:VARIABLE:Plain Sans"));
    tuple->append(std::make_shared<qel::ZetOptionInteger>(3));
    tuple->append(std::make_shared<qel::ZetOptionString>("Bad::BOLD:X"));
    tuple->append(std::make_shared<qel::ZetOptionString>("Gothic:Second:FIXED:Other"));
    tuple->append(std::make_shared<qel::ZetOptionString>("Mono::FIXED:Plain Mono"));
    EXPECT_EQ(qel::readVirtualFontMappings(tuple).size(), 3u);
    qel::VirtualFontNameTable table;
    qel::fillVirtualFontNameTable(table, tuple);
    ASSERT_EQ(table.getEntries().size(), 2u);
    // The first mapping of a name wins.
    EXPECT_EQ(table.getDisplayText("Gothic"), "Sans");
    EXPECT_EQ(table.findEntry("Gothic")->flags, 2);
    EXPECT_EQ(table.getFaceName("Gothic"), "Plain Sans");
    qel::fillVirtualFontNameTable(table, nullptr);
    EXPECT_EQ(table.getEntries().size(), 2u);
}

// A face chosen with setFaceName wins over the default face. An empty choice brings the default
// back. A name without an entry is returned as its own face and display text, while a known entry
// with an empty default gives an empty face. setFaceName does not create missing entries.
TEST(VirtualFontNameTable, FaceFallsBackFromUserToDefaultToName)
{
    qel::VirtualFontNameTable table;
    table.addMapping("Gothic", "Sans", 2, "Plain Sans");
    table.addMapping("Blank", "", 0, "");
    EXPECT_EQ(table.getFaceName("Gothic"), "Plain Sans");
    EXPECT_EQ(table.getFaceName("Real Face"), "Real Face");
    EXPECT_EQ(table.getDisplayText("Real Face"), "Real Face");
    EXPECT_EQ(table.findEntry("Real Face"), nullptr);
    EXPECT_EQ(table.getFaceName("Blank"), "");
    table.setFaceName("Gothic", "Chosen");
    EXPECT_EQ(table.getFaceName("Gothic"), "Chosen");
    table.setFaceName("Gothic", "");
    EXPECT_EQ(table.getFaceName("Gothic"), "Plain Sans");
    table.setFaceName("Missing", "X");
    EXPECT_EQ(table.findEntry("Missing"), nullptr);
}

TEST(VirtualFontNameTable, ChangesReachListenersThroughThePump)
{
    // Clears pending messages first so the counts start at zero.
    pump();
    qel::VirtualFontNameTable table;
    Counter a, b;
    table.addChangeListener(&a);
    table.addChangeListener(&a);
    table.addChangeListener(&b);
    table.addMapping("Gothic", "Sans", 0, "Plain Sans");
    table.setFaceName("Gothic", "Chosen");
    table.setFaceName("Gothic", "Chosen");
    // Nothing inside the calls.
    EXPECT_EQ(a.changes, 0);
    pump();
    // Adding a listener twice still gives one notice per change. The mapping and both face
    // settings, even the repeated one, count as three changes.
    EXPECT_EQ(a.changes, 3);
    EXPECT_EQ(b.changes, 3);
    EXPECT_EQ(a.source, &table);
    // A repeated mapping still notifies; a face for a missing name does not.
    table.removeChangeListener(&b);
    table.addMapping("Gothic", "Other", 1, "Other");
    table.setFaceName("Missing", "X");
    pump();
    EXPECT_EQ(a.changes, 4);
    EXPECT_EQ(b.changes, 3);
    // A listener destroyed before the pump hears nothing and leaves nothing behind.
    {
        Counter gone;
        table.addChangeListener(&gone);
        table.setFaceName("Gothic", "Y");
        table.removeChangeListener(&gone);
    }
    pump();
    // Removing the listener before the pump stops its notice but keeps the one for a, which rises
    // from 4 to 5.
    EXPECT_EQ(a.changes, 5);
}
