#pragma once
// Objects that can be copied from one another and stored in form
// descriptions.

#include "platform/vcl/classes/TObject.h"

class KN_EXPORT TPersistent : public TObject {
    VCL_CLASS(TPersistent, TObject)

    // Copies `source` into this object; raises EInvalidOperation "Cannot
    // assign a X to a Y" when neither side knows how.
    virtual void Assign(TPersistent* source);

protected:
    // The reverse direction: copies this object into `dest`.
    virtual void AssignTo(TPersistent* dest);
};
