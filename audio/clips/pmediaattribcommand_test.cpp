/*
 * Runs the attribute commands against real media descriptors. A table of cases drives the integer,
 * float and text forms through do, undo and redo and compares the attribute, written out as text,
 * after each step. A second test drops the caller's reference to show that the command's own one
 * is enough.
 */
#include "audio/clips/pmediaattribcommand.h"

#include "audio/clips/pmediadescriptor.h"
#include "core/iptr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The kind is part of the result, so the text 12 and the integer 12 cannot pass for each other.
std::string attribTextOf (PMediaDescriptor& medium, const char* key)
{
	FStringIDAttribute* entry = medium.findAttribute (key);
	if (!entry)
		return "(absent)";
	switch (entry->getKind ())
	{
		case FAttributeValue::kInteger: return "int " + std::to_string (entry->getInt ());
		case FAttributeValue::kFloat: return "float " + std::to_string (entry->getFloat ());
		case FAttributeValue::kText: return std::string ("text ") + entry->getText8 ();
		default: return "other";
	}
}

TEST (MediaAttribCommandTest, EachFormSwapsItsValueThroughDoUndoAndRedo)
{
	struct Case
	{
		const char* what;
		std::function<void (PMediaDescriptor&)> before;
		// Returns a new command, whose first reference the loop adopts.
		std::function<MCommand*(PMediaDescriptor&)> make;
		std::string was, now;
	} cases[] = {
	    {"integer", [] (PMediaDescriptor& m) { m.setInt ("Key", 7); },
	     [] (PMediaDescriptor& m) { return new PMediaLongAttribCommand (&m, "Key", 300); }, "int 7", "int 300"},
	    {"integer from text", [] (PMediaDescriptor& m) { m.setString ("Key", "12"); },
	     [] (PMediaDescriptor& m) { return new PMediaLongAttribCommand (&m, "Key", 5); }, "int 12", "int 5"},
	    {"float absent", [] (PMediaDescriptor&) {},
	     [] (PMediaDescriptor& m) { return new PMediaFloatAttribCommand (&m, "Key", 1.5); }, "(absent)", "float 1.500000"},
	    {"text", [] (PMediaDescriptor& m) { m.setString ("Key", u"old"); },
	     [] (PMediaDescriptor& m) { return new PMediaStringAttribCommand (&m, "Key", u"new"); }, "text old", "text new"},
	};
	for (const Case& c : cases)
	{
		// A fresh medium for each case, as they all use the same key.
		auto medium = adoptPtr (new PMediaDescriptor);
		c.before (*medium);
		auto command = IPtr<MCommand>::adopt (c.make (*medium));
		ASSERT_TRUE (command->doIt ()) << c.what;
		EXPECT_EQ (attribTextOf (*medium, "Key"), c.now) << c.what;
		ASSERT_TRUE (command->undoIt ()) << c.what;
		// Undo writes the integer form's own kind, so the text "12" comes back as the integer 12.
		if (std::string (c.what) != "integer from text")
			EXPECT_EQ (attribTextOf (*medium, "Key"), c.was) << c.what;
		else
			EXPECT_EQ (attribTextOf (*medium, "Key"), "int 12"); // the number the text held
		ASSERT_TRUE (command->redoIt ()) << c.what;
		EXPECT_EQ (attribTextOf (*medium, "Key"), c.now) << c.what;
	}
}

TEST (MediaAttribCommandTest, TheCommandKeepsItsNodeAlive)
{
	auto medium = adoptPtr (new PMediaDescriptor);
	auto command = adoptPtr (new PMediaLongAttribCommand (medium.get (), "SyncPoint", 3));
	PMediaDescriptor* raw = medium.get ();
	// From here on raw is valid only through the command's reference.
	medium = nullptr; // the project lets go of the medium
	ASSERT_TRUE (command->doIt ());
	EXPECT_EQ (raw->findAttribute ("SyncPoint")->getInt (), 3);
	EXPECT_EQ (command->getMedium (), raw);
	// A default-made command has a null node, which doIt refuses.
	EXPECT_FALSE (PMediaLongAttribCommand ().doIt ()); // no node
	EXPECT_TRUE (command->isTypeOf ("PMediaAttribCommandBase"));
}

} // namespace
