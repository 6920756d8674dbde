// The project root's services to editors and commands: unique names, edit
// contexts for any object of the tree, and the project's name through its
// document.
#include "model/root/mroot.h"

#include "components/applicationservices.h"
#include "model/context/meditcontext.h"
#include "model/root/mrootservices.h"
#include "model/root/mrootupdater.h"
#include "objects/cmarray.h"
#include "storage/fpath.h"

#include <cstdio>
#include <vector>

namespace
{

/** A name that stays inside its folder: not empty, not "." or "..", without
 * a separator or a control character. */
bool isPlainFileName (const String& name)
{
	const int32 length = name.length ();
	if (length == 0 || name == u"." || name == u"..")
		return false;
	const char16* text = name.text16 ();
	for (int32 i = 0; i < length; i++)
		if (text[i] == u'/' || text[i] == u'\\' || text[i] < 0x20 || text[i] == 0x7F)
			return false;
	return true;
}

// The old value of i is tested before the decrement, so the scan covers length - 1 down to 0; an
// empty text gives -1 and "a.b.c" gives 3.
int32 lastDot (const String& text)
{
	const char16* units = text.text16 ();
	for (int32 i = text.length (); i-- > 0;)
		if (units[i] == u'.')
			return i;
	return -1;
}

} // namespace

// ---- unique names ----

void MRoot::makeUniqueName (MEvent* event)
{
	// An event that is null or has no name is left as it is: there is no base to number.
	const char16* current = event ? event->getNodeName () : nullptr;
	if (!current || !current[0])
		return;
	const String base (current);
	MEventClassFilter filter (event->getClassName ());
	CmArray events (0, 10);
	collectDescendants (filter, events, true);
	// Global tracks that hang outside the root's own child node are not reached by the walk above.
	// The parent test keeps the others from being counted twice.
	for (MEvent* global : {FCast<MEvent> (tempoTrack), FCast<MEvent> (signatureTrack), markerTrack})
		if (global && global->getParentNode () != childNode)
			global->collectDescendants (filter, events, true);
	// Numbering starts one past the count found: two events of the class make " 03" the first
	// trial. A number is added even when the bare name is free.
	int32 counter = events.size () + 1;
	String candidate;
	// One event can block at most one candidate, so n events need at most n + 1 tries.
	for (int32 guard = 0; guard < 1000000; guard++, counter++)
	{
		char8 suffix[16];
		std::snprintf (suffix, sizeof (suffix), " %02d", (int)counter);
		candidate = base;
		candidate.append (suffix);
		bool taken = false;
		for (int32 i = 0; i < events.size () && !taken; i++)
		{
			MEvent* other = static_cast<MEvent*> (events.at (i));
			const char16* name = other->getNodeName ();
			// The event itself may be among those collected; its present name must not block a
			// candidate.
			taken = other != event && name && candidate == name;
		}
		if (!taken)
			break;
	}
	event->setNodeName (candidate.text16 ());
}

// ---- edit contexts ----

MEditContext* MRoot::createEditContext (MEvent* object, bool reuse)
{
	// A context returned from here carries a reference for the caller to release, be it an open
	// one (addRef) or a new one (detach).
	if (!object || !object->getChildNode ())
		return nullptr;
	if (reuse)
	{
		CmArray open (0, 4);
		if (MEditContext::collectOpenContexts (object, open))
		{
			auto* found = static_cast<MEditContext*> (open.at (0));
			found->addRef ();
			return found;
		}
	}
	// An open root context is shared even with reuse off; reuse governs the object's own context.
	IPtr<MEditContext> rootContext = IPtr<MEditContext>::share (MEditContext::findOpenContextFor (this, childNode));
	if (!rootContext)
		rootContext = IPtr<MEditContext>::adopt (new MEditContext (this));
	if (object == this)
		return rootContext.detach ();

	std::vector<MEvent*> chain;
	if (object->getParentNode ())
	{
		// Inserting at the front turns the climb into top-down order, as the contexts below are
		// nested from the root outward. The size limit ends the climb if the parents form a loop.
		for (MEvent* walk = object; walk && walk != this && (int32)chain.size () < 1024;)
		{
			MDataNode* parent = walk->getParentNode ();
			if (!parent)
				break;
			chain.insert (chain.begin (), walk);
			walk = parent->getPrimaryUser ();
		}
	}
	else if (object->isTrack ())
		chain.push_back (object);
	// Empty means the object has no parent node and is no track either, so there is no path to it
	// from the root.
	if (chain.empty ())
		return nullptr;
	IPtr<MEditContext> context = rootContext;
	for (MEvent* event : chain)
		context = IPtr<MEditContext>::adopt (new MEditContext (context.get (), event));
	return context.detach ();
}

MEditContext* MRoot::getEditContextFor (MDataNode* node, bool reuse)
{
	if (!node)
		return nullptr;
	if (reuse)
		if (MEditContext* found = MEditContext::findOpenContext (node))
		{
			found->addRef ();
			return found;
		}
	MEvent* owner = node->getPrimaryUser ();
	return owner ? createEditContext (owner, false) : nullptr;
}

// ---- the project's name ----

bool MRoot::setNodeName (const char16* name)
{
	if (!document || !name)
		return false;
	FString path;
	// Without a file the name is just a title, so the file name checks below do not apply.
	if (!document->getFilePath (path))
	{
		document->setTitle (name);
		return true;
	}
	String newName (name);
	// A rename moves the file, never out of its folder: the name given must be
	// a plain file name before and after the extension is put right.
	if (!isPlainFileName (newName))
		return false;
	const FPath file (path, FPath::kFile);
	String extension;
	if (file.getExtension (extension) && extension.length () > 0)
	{
		// A name with a dot gets the file's extension: in "Take.wav" the dot is at 4, so "Take."
		// is joined with "vxpr". "Mix" has no dot and is passed on as it is.
		const int32 dot = lastDot (newName);
		if (dot >= 0)
		{
			String given (newName.text16 () + dot + 1);
			if (!(given == extension))
			{
				String stem;
				stem.append (newName.text16 (), dot);
				stem.append (".");
				stem.append (extension);
				newName = stem;
			}
		}
	}
	if (!isPlainFileName (newName))
		return false;
	return document->renameFile (newName.text16 ());
}

const char16* MRoot::getNodeName () const
{
	if (!document)
		return nullptr;
	FString path, text;
	if (document->getFilePath (path))
	{
		const FPath file (path, FPath::kFile);
		FString extension, projectExtension;
		if (document->getProjectExtension (projectExtension) && file.getExtension (extension) &&
		    extension == projectExtension)
			file.getNameWithoutExtension (text, false);
		else
			text = file.getName ();
	}
	else if (!document->getTitle (text) || text.isEmpty ())
		text = getTranslatedLiteral ("Untitled");
	// The text is kept in a member because the returned pointer must outlive the local strings;
	// the next call replaces it.
	const_cast<MRoot*> (this)->displayName = text;
	return displayName.text16 ();
}
