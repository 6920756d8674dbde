#include "live/ppathlistdef.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "framework/documents/gapplication.h"
#include "framework/documents/grecentdocumentpaths.h"
#include "live/vxstartupcontroller.h"
#include "storage/ffiletype.h"
#include "storage/fnpath.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"

#include <algorithm>

MetaClass SpecialPath::metaClass (
    "SpecialPath", [] () -> FUnknown* { return static_cast<FObject*> (new SpecialPath); }, nullptr, &FPath::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PPathListDef, &CmObject::metaClass, 1);

namespace {

/** The list font: font 8 of the current scheme, bold. */
UFont pathListFont ()
{
	UScheme* scheme = UScheme::getCurrent () ? UScheme::getCurrent () : UScheme::getDefault ();
	UFont font;
	if (scheme)
		font = UFont (scheme->getFont (8));
	font.addStyle (UFont::kBold);
	return font;
}

} // namespace

PPathListDef::PPathListDef (GApplication* application, VXStartupController* owner)
: application (application), owner (owner)
{
	rebuild ();
}

void PPathListDef::rebuild ()
{
	showFolders = false;
	entries.clear ();
	entries.push_back (adoptPtr<FPath> (new SpecialPath (getTranslatedLiteral ("New Project..."), "New")));
	GRecentDocumentPaths& recent = GRecentDocumentPaths::instance ();
	if (recent.countPaths () > 0)
		entries.push_back (adoptPtr<FPath> (new SpecialPath (SpecialPath::kSeparatorName, nullptr)));
	specialCount = countEntries ();
	for (int32 i = 0; i < recent.countPaths (); i++)
	{
		FNPath* path = recent.getPath (i);
		if (!path)
			continue;
		for (int32 j = 0; !showFolders && j < countEntries (); j++)
			if (entries[size_t (j)]->getName () == path->getName ())
				showFolders = true;
		entries.push_back (IPtr<FPath>::share (path));
	}
}

FPath* PPathListDef::getEntry (int32 row) const
{
	return row >= 0 && row < countEntries () ? entries[size_t (row)].get () : nullptr;
}

void PPathListDef::getLabel (int32 row, String& label) const
{
	label.assign (u"");
	FPath* entry = getEntry (row);
	if (!entry)
		return;
	if (!dynamic_cast<SpecialPath*> (entry) && application &&
	    entry->getFileType ().matches (application->getDocumentFileType ()))
	{
		entry->getNameWithoutExtension (label, false);
		return;
	}
	label.assign (entry->getName ());
}

void PPathListDef::getFolderText (int32 row, String& text) const
{
	text.assign (u"");
	FPath* entry = getEntry (row);
	if (!entry || dynamic_cast<SpecialPath*> (entry))
		return;
	text.assign (entry->getFolder ());
	text.toWideString ();
	while (text.length () > 1 && text.text16 ()[text.length () - 1] == u'/')
		text.remove (text.length () - 1, 1);
}

int32 PPathListDef::measureWidth () const
{
	const UFont font = pathListFont ();
	int32 widest = 0;
	for (int32 row = 0; row < countEntries (); row++)
	{
		String label;
		getLabel (row, label);
		label.toWideString ();
		widest = std::max (widest, font.getStringWidth (label.text16 ()) + (showFolders ? 100 : 20));
	}
	return widest;
}

int32 PPathListDef::fitWidth (int32 width, int32 needed)
{
	return width < needed ? std::min (needed, 600) : width;
}

void PPathListDef::postPerform ()
{
	FMessenger* messenger = FMessenger::instance ();
	if (owner && messenger)
		messenger->post (static_cast<CmObject*> (owner), new FMessage ("MsgPerformSelectedPathAction"));
}
