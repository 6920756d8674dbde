/*
 * Checks the colour, bitmap, command and yes/no values through their public methods. Listeners and
 * targets are counted separately, since an unchanged value can still tell its target. The command
 * test replaces the lookup service with a small function of its own.
 */
#include "values/umiscvalues.h"

#include "core/iptr.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ucolor.h"
#include "values/valuetestsupport.h"

#include <gtest/gtest.h>

using valuetest::Listener;
using valuetest::Target;

TEST (ColorValue, PacksAndParsesColours)
{
	// Channels are 16 bits wide and packing keeps the high byte: 16 << 8 is 0x1000 and becomes
	// 0x10.
	auto value = adoptPtr (new UColorValue (UColor ((uint16)(16 << 8), (uint16)(32 << 8), (uint16)(48 << 8), 0xFF00)));
	EXPECT_EQ ((uint32)value->getValue (), 0xFF102030u);
	auto listener = adoptPtr (new Listener);
	auto target = adoptPtr (new Target);
	value->setImmediateChanges (true);
	value->addDependent (listener.get ());
	value->setTarget (target.get (), 0, false);
	// The colour equals the stored one, so the listener stays silent while the target is told.
	value->setColor (UColor (0xFF102030u), true);
	EXPECT_TRUE (listener->heard.empty ());
	EXPECT_EQ (target->told, 1);

	value->fromString (u"not a colour");
	EXPECT_EQ ((uint32)value->getValue (), 0xFF102030u);
	EXPECT_EQ (target->told, 1);
	value->fromString (u"lightblue");
	EXPECT_EQ ((uint32)value->getValue (), 0xFF99C1FFu);
	EXPECT_EQ (target->told, 2);
	String text;
	value->toString (text);
	EXPECT_EQ (text, String ("lightblue"));
	value->setARGB (0xFF102030u, false);
	value->toString (text);
	// A colour without a name is written with alpha last, whereas the packed number carries alpha
	// first.
	EXPECT_EQ (text, String ("#102030FF"));
	value->removeDependent (listener.get ());
}

TEST (BitmapValue, HoldsItsBitmap)
{
	auto bitmap = adoptPtr (new CmObject);
	auto value = adoptPtr (new UBitmapValue);
	auto listener = adoptPtr (new Listener);
	value->setImmediateChanges (true);
	value->addDependent (listener.get ());
	value->setBitmap (bitmap.get ());
	EXPECT_EQ (value->getValue (), 1);
	{
		// The copy dies with this block and releases its own reference; the original must still
		// hold the bitmap afterwards.
		IPtr<UBitmapValue> copy = adoptPtr (value->clone ());
		EXPECT_EQ (copy->getBitmap (), bitmap.get ());
	}
	listener->heard.clear ();
	value->setBitmap (bitmap.get ());
	EXPECT_TRUE (listener->heard.empty ());
	value->setBitmap (nullptr);
	EXPECT_EQ (value->getValue (), 0);
	// Clearing is heard twice: once for the state going from 1 to 0 and once for the bitmap
	// itself.
	EXPECT_EQ (listener->heard.size (), 2u);
	value->removeDependent (listener.get ());
}

TEST (CommandValue, BindsToTheCommandItFinds)
{
	uitest::HeadlessScope scope;
	auto command = adoptPtr (new CmObject);
	uiServices ().findCommand = [&command] (const char8* category, const char8* name) -> CmObject* {
		// Wrapped in String to compare the characters, as == on the raw pointers would compare
		// addresses.
		return String (category) == String ("Edit") && String (name) == String ("Undo") ? command.get () : nullptr;
	};
	auto bound = adoptPtr (new GCommandValue ("Edit", "Undo"));
	EXPECT_EQ (bound->getTargetObject (), command.get ());
	EXPECT_EQ (bound->getTag (), 0);
	// The plain object is accepted as target but fails the type test in getCommand.
	EXPECT_EQ (bound->getCommand (), nullptr) << "only a GCommand is a command";
	auto missing = adoptPtr (new GCommandValue ("Edit", "Nothing"));
	EXPECT_EQ (missing->getTargetObject (), nullptr);
}

TEST (YesNoValue, ShowsYesOrNo)
{
	auto value = adoptPtr (new UYesNoValue);
	String text;
	value->toString (text);
	EXPECT_EQ (text, String ("No"));
	value->setValue (1);
	value->toString (text);
	EXPECT_EQ (text, String ("Yes"));
}
