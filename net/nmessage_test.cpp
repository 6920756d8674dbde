/*
 * Checks that a message owns its payload through cloning and copying, and that one made without a
 * payload, directly or through the registry, has none.
 */
#include "net/nmessage.h"

#include "core/classfactory.h"
#include "objects/cmstring.h"

#include <gtest/gtest.h>

TEST (NMessage, HoldsAClonedPayloadOfItsOwnInEachCopy)
{
	auto* text = new CmString ("Lead Vocal");
	auto* message = new NMessage ("Take Named", text);
	text->release (); // the message keeps its own clone
	auto* payload = static_cast<CmString*> (message->getPayload ());
	// An assertion that ends the test here, since the next line dereferences the pointer.
	ASSERT_NE (payload, nullptr);
	EXPECT_EQ (std::string (payload->text8 ()), "Lead Vocal");
	EXPECT_TRUE (message->hasId ("Take Named"));

	message->setInt ("track", 4);
	NMessage* copy = message->clone ();
	// The original goes before the copy is read, so a payload shared without a reference would
	// show up here.
	message->release ();
	ASSERT_NE (copy->getPayload (), nullptr);
	EXPECT_EQ (std::string (static_cast<CmString*> (copy->getPayload ())->text8 ()), "Lead Vocal");
	EXPECT_EQ (copy->getInt ("track"), 4);
	copy->release ();

	// Lives on the stack, so unlike its clone it is not released.
	NMessage bare ("Nothing");
	EXPECT_EQ (bare.getPayload (), nullptr);
	NMessage* bareCopy = bare.clone ();
	EXPECT_EQ (bareCopy->getPayload (), nullptr);
	bareCopy->release ();
}

TEST (NMessage, TheRegistryMakesAnEmptyOneByName)
{
	FObject* made = ClassFactory::instance ()->createObject ("NMessage");
	ASSERT_NE (made, nullptr);
	EXPECT_TRUE (made->isTypeOf ("FMessage"));
	auto* message = static_cast<NMessage*> (made);
	EXPECT_STREQ (message->getId (), "");
	EXPECT_EQ (message->getPayload (), nullptr);
	made->release ();
}
