/*
 * Copying is dispatched twice: Assign hands a non-null source to its AssignTo, whose default
 * raises EInvalidOperation, as Assign does for null.
 */
#include "platform/vcl/classes/TPersistent.h"

#include "platform/vcl/classes/Exceptions.h"

VCL_DEFINE_CLASS(TPersistent, TObject)

void TPersistent::Assign(TPersistent* source) {
    if (source) {
        source->AssignTo(this);
        return;
    }
    throw EInvalidOperation("Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* dest) {
    throw EInvalidOperation("Cannot assign a " + ClassName() + " to a " + (dest ? dest->ClassName() : "nil"));
}
