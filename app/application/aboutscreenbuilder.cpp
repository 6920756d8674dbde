/*
 * Prepares the about dialog and the start-up splash, and reads the credits shown in the former
 * from an XML file of the current skin. A builder comes from forAbout or forSplash, which fill in
 * its texts and mode. Picture, fonts and positions have to be in place before createDialog, which
 * composes the build line, adds the labels and, in about mode, appends the credits. It ends by
 * giving up the builder's picture, so a further dialog needs setPicture again.
 */
#include "app/application/aboutscreenbuilder.h"

#include "components/applicationservices.h"
#include "components/xmldocument.h"
#include "storage/fstream.h"
#include "ui/app/uaboutdialog.h"
#include "ui/app/uapplication.h"
#include "ui/graphics/ubitmap.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"

namespace
{

// The element's text: its first run of character data that holds more than
// white space.
bool creditText (const Xml::Element& element, String& out)
{
	out.assign (u"");
	return element.getText (out);
}

bool isElementNamed (Xml::Node* node, const char16* name)
{
	// The cast yields null both for a null node and for one that is not an element. A true result
	// therefore also makes the static casts in AboutCredits::load valid.
	auto* element = dynamic_cast<Xml::Element*> (node);
	if (!element)
		return false;
	String text (element->getName ());
	text.toWideString ();
	return text.compare (ConstString (name)) == 0;
}

} // namespace

std::vector<AboutCreditsGroup> readAboutCredits (FStream* stream)
{
	AboutCredits credits;
	credits.load (stream);
	// A member is not moved automatically on return, so without the explicit move the whole list
	// would be copied. If loading fails, the list is empty, since load clears it first and every
	// failure exit comes before the first group is added.
	return std::move (credits.groups);
}

bool AboutCredits::load (FStream* stream)
{
	groups.clear ();
	if (!stream)
		return false;
	auto document = adoptPtr (new Xml::Document);
	if (!document->load (stream))
		return false;
	Xml::Element* root = document->getRootElement ();
	if (!root || !isElementNamed (root, u"about"))
		return false;
	for (int32 i = 0; i < root->countChildren (); i++)
	{
		Xml::Node* child = root->childAt (i);
		if (!isElementNamed (child, u"group"))
			continue;
		auto* group = static_cast<Xml::Element*> (child);
		AboutCreditsGroup entry;
		// A group without heading text is left out together with its names.
		if (!creditText (*group, entry.heading))
			continue;
		for (int32 j = 0; j < group->countChildren (); j++)
			if (isElementNamed (group->childAt (j), u"name"))
			{
				String name;
				creditText (*static_cast<Xml::Element*> (group->childAt (j)), name);
				entry.names.push_back (name);
			}
		groups.push_back (std::move (entry));
	}
	return true;
}

//------------------------------------------------------------------------
AboutScreenBuilder::AboutScreenBuilder () : font (2, 12), textColor (uint32 (0xFF6E6E6E)) {}

AboutScreenBuilder::~AboutScreenBuilder ()
{
	setPicture (nullptr);
}

namespace
{

AboutScreenBuilder* makeBuilder (UApplication* application, bool about)
{
	if (!application)
		return nullptr;
	auto* builder = new AboutScreenBuilder;
	builder->versionText.assign (application->getVersionText ());
	builder->buildText.assign (application->getVersionDetail ());
	// The text is translated before the title is inserted, so a translation has to keep the %s
	// placeholder.
	String format (getTranslatedLiteral (about ? "About %s" : "Initializing %s..."));
	format.toWideString ();
	format.replaceText (u"%s", application->getTitle ());
	builder->titleText = format;
	builder->showBuild = about;
	// Mode 1 makes createDialog add the credits, and mode 0 makes it build the splash variant.
	builder->mode = about ? 1 : 0;
	return builder;
}

} // namespace

AboutScreenBuilder* AboutScreenBuilder::forAbout (UApplication* application)
{
	return makeBuilder (application, true);
}

AboutScreenBuilder* AboutScreenBuilder::forSplash (UApplication* application)
{
	return makeBuilder (application, false);
}

void AboutScreenBuilder::setPicture (UBitmap* bitmap)
{
	// The new reference is taken before the old one is released, so setting the same bitmap again
	// cannot destroy it in between.
	if (bitmap)
		bitmap->addRef ();
	if (picture)
		picture->release ();
	picture = bitmap;
}

void AboutScreenBuilder::composeBuildLine ()
{
	// With version 1.2, build 34 and both flags set, the line starts as "1.2 Build 34 (64 bit) -
	// Built on ", followed by the date and any extra text.
	buildLine.assign (versionText);
	buildLine.toWideString ();
	if (showBuild)
	{
		buildLine.append (u" Build ");
		buildLine.append (buildText);
	}
	if (show64Bit)
		buildLine.append (u" (64 bit)");
	buildLine.append (u" - Built on ");
	// This is the day this source file was compiled, so it does not change when only other files
	// are rebuilt.
	buildLine.append (__DATE__);
	if (!extraText.isEmpty ())
	{
		buildLine.append (u"  -  ");
		buildLine.append (extraText);
	}
}

const char8* AboutScreenBuilder::getAnimationClassName () const
{
	switch (animation)
	{
	case kVeloraAnimation: return "VeloraAboutAnimation";
	case kPellixAnimation: return "PellixAboutAnimation";
	default: return "NoAnimation";
	}
}

UAboutDialog* AboutScreenBuilder::createDialog ()
{
	composeBuildLine ();
	auto* dialog = new UAboutDialog (mode == 0, nullptr, picture, false);
	UFont textFont (font);
	textFont.setColor (textColor);
	const URect client = dialog->getClientRect ();
	const int32 height = client.getHeight ();
	// Five pixels are added to the font size, so size 12 gives labels 17 high.
	const int32 lineHeight = textFont.getSize () + 5;
	URect buildRect (0, 0, client.getWidth (), lineHeight);
	// Positions are measured upwards from the bottom edge: with a height of 300 and a y of 20, the
	// label starts at 281.
	buildRect.moveTo (Point (buildLinePos.x, height - buildLinePos.y + 1));
	dialog->addLabel (buildRect, buildLine.text16 (), textFont, 0);
	URect titleRect (0, 0, client.getWidth (), lineHeight);
	titleRect.moveTo (Point (titlePos.x, height - titlePos.y + 1));
	// The title label doubles as the dialog's status label.
	dialog->setStatusLabel (dialog->addLabel (titleRect, titleText.text16 (), textFont, 0));
	if (animation != kNoAnimation)
		dialog->setString ("CoreAnimationClass", getAnimationClassName ());
	if (mode == 1)
		addCredits (*dialog);
	setPicture (nullptr);
	return dialog;
}

void AboutScreenBuilder::addCredits (UAboutDialog& dialog)
{
	UIDescription* description = UIWizard::instance ().getDescription ();
	// Without a description the stream stays null, which readAboutCredits accepts and answers with
	// an empty list.
	FStream* stream = description ? description->openSkinFile ("aboutnames.xml") : nullptr;
	std::vector<AboutCreditsGroup> groups = readAboutCredits (stream);
	if (stream)
		description->closeSkinFile (stream);
	if (groups.empty ())
		return;
	UFont headingFont (1, 9, UFont::kBold | UFont::kItalic);
	headingFont.setColor (textColor);
	UFont nameFont (1, 11, UFont::kBold | UFont::kItalic);
	nameFont.setColor (textColor);
	// The credits area: the dialog inset by the band, its top at the band's
	// height above the bottom; one line of 16 pixels per entry.
	URect area = dialog.getClientRect ();
	area = URect (0, 0, area.getWidth (), area.getHeight ());
	area.inset (creditsBand.x);
	area.top = area.bottom - creditsBand.y;
	int32 y = area.top;
	for (const AboutCreditsGroup& group : groups)
	{
		dialog.addLabel (URect (area.left, y, area.right, y + 16), group.heading.text16 (), headingFont, 0);
		// Headings and names share one running position, so a heading with two names moves the
		// next group down by 48.
		y += 16;
		for (const String& name : group.names)
		{
			dialog.addLabel (URect (area.left, y, area.right, y + 16), name.text16 (), nameFont, 0);
			y += 16;
		}
	}
}
