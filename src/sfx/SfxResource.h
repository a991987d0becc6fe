/* Identifiers shared by the stub's resource script and its code. */
#define IDI_SFX 1
#define IDD_MAIN 100
#define IDD_PASSWORD 101
#define IDC_FOLDER 1001
#define IDC_BROWSE 1002
#define IDC_FILES 1003
#define IDC_COMMAND 1004
#define IDC_RUN 1005
#define IDC_OVR_GROUP 1006
#define IDC_OVR_CONFIRM 1007
#define IDC_OVR_ALWAYS 1008
#define IDC_OVR_NEVER 1009
#define IDC_STATUS 1010
#define IDC_FILES_LABEL 1011
#define IDC_PASSWORD 1012
#define IDC_PASSWORD_LABEL 1013
