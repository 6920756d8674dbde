// AboutScreenBuilder: what the splash screen and the about box show (the
// picture, the title line, the build line, font, colour and positions) and
// the about dialog made from it; the about box adds the credits of the
// skin's "aboutnames.xml" (root "about", "group" elements with their heading
// text and "name" children). Main thread.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "core/rect.h"
#include "objects/cmobject.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/ufont.h"

#include <string>
#include <vector>

class FStream;
class UAboutDialog;
class UApplication;
class UBitmap;

/** One group of the credits: its heading and its names, in file order. */
struct AboutCreditsGroup
{
	String heading;
	std::vector<String> names;
};

/** The credits of the about box: the groups of a document whose root
 * element is "about", in file order; groups without a heading are left out
 * with their names. */
struct AboutCredits
{
	std::vector<AboutCreditsGroup> groups;
	/** Reads the document; false (no groups) for any other or unreadable
	 * document. */
	bool load (FStream* stream);
};

/** AboutCredits::load's groups. */
std::vector<AboutCreditsGroup> readAboutCredits (FStream* stream);

class AboutScreenBuilder : public FObject
{
public:
	/** Animations of the window's view. */
	enum Animation : int32
	{
		kNoAnimation = 0,
		kVeloraAnimation = 1,
		kPellixAnimation = 2,
	};

	AboutScreenBuilder ();
	~AboutScreenBuilder () override;

	/** A builder for the about box (mode 1, with the build) or the splash
	 * screen (mode 0, without); null without an application. */
	static AboutScreenBuilder* forAbout (UApplication* application);
	static AboutScreenBuilder* forSplash (UApplication* application);

	/** The version text, " Build " and the build text (showBuild),
	 * " (64 bit)" (show64Bit), " - Built on " and the build date, then
	 * "  -  " and the extra text when there is one. */
	void composeBuildLine ();
	/** The dialog (the caller's reference) with the two lines and, as about
	 * box, the credits. */
	UAboutDialog* createDialog ();
	/** "VeloraAboutAnimation", "PellixAboutAnimation" or "NoAnimation". */
	const char8* getAnimationClassName () const;

	/** Shares the picture (null: none). */
	void setPicture (UBitmap* bitmap);

	String titleText;
	String buildLine;
	String extraText;
	bool show64Bit = true;
	bool showBuild = true;
	UFont font;
	UColor textColor;
	Point buildLinePos {8, 45};
	Point titlePos {8, 22};
	Point creditsBand {0, 0};
	int32 animation = kNoAnimation;
	int32 mode = 0;
	String versionText;
	String buildText;

private:
	void addCredits (UAboutDialog& dialog);

	UBitmap* picture = nullptr;
};
