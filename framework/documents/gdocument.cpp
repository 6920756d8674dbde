/*
 * Keeps a document in the current application's list and holds one counted reference to its path.
 * The plain constructor enters the list and the copy constructor does not; both work without an
 * application.
 */
#include "framework/documents/gdocument.h"

#include "framework/documents/gapplication.h"
#include "storage/fnpath.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"

DEFINE_FCLASS (GDocument, &CmObject::metaClass, 0);

GDocument::GDocument ()
{
	if (GApplication* application = GApplication::getCurrentDocumentApplication ())
	{
		application->addDocument (this);
		listed = true;
	}
}

GDocument::GDocument (const GDocument& other) : CmObject (other), title (other.title), modified (other.modified)
{
	setPath (other.path);
}

GDocument::~GDocument ()
{
	if (GApplication* application = GApplication::getCurrentDocumentApplication ())
		application->removeDocument (this);
	setPath (nullptr);
}

void GDocument::setPath (FNPath* newPath)
{
	if (newPath == path)
		return;
	// The new reference is taken before the old one is released, so a path that lives only through
	// the old one survives the change.
	if (newPath)
		newPath->addRef ();
	if (path)
		path->release ();
	path = newPath;
}

void GDocument::getDefaultFolder (FNPath& out) const
{
	if (path)
	{
		out = *path;
		return;
	}
	FNPath remembered (out);
	if (remembered.loadDefaultPath ("Project Path"))
		out = remembered;
}

bool GDocument::closeWindow ()
{
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = desktop ? desktop->findWindowByModel (nullptr, static_cast<FObject*> (this)) : nullptr;
	return window && window->close ();
}
