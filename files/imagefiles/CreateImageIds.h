#pragma once
// Ids of the "Create Image File" panel and of the image file writer's texts.

// Control ids of the panel.
#define IDD_CREATE_IMAGE 3320
#define IDC_IMG_RESOLUTION 3301
#define IDC_IMG_WIDTH 3302
#define IDC_IMG_HEIGHT 3303
#define IDC_IMG_FOLDER 3304
#define IDC_IMG_DATATYPE 3305
#define IDC_IMG_OPTIONS 3306
#define IDC_IMG_BROWSE 3307
#define IDC_IMG_LIBRARY 3308
#define IDC_IMG_SAVELIB 3318
#define IDC_IMG_ALPHA 3319
#define IDC_IMG_HELP 1038

// Texts of the library's string table.
#define IDS_IMG_TITLE 32301
#define IDS_IMG_REPLACE 32302
#define IDS_IMG_TYPE8 32303
#define IDS_IMG_TYPE16 32304
#define IDS_IMG_TYPE24 32305
#define IDS_IMG_PREPARE 32309
#define IDS_IMG_PATHLONG 32314
#define IDS_IMG_NAMELONG 32315
