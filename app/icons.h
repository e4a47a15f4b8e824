#pragma once

// Material Icons, drawn from the embedded icon font.

#include <QChar>
#include <QColor>
#include <QIcon>
#include <QString>

class QPainter;
class QRectF;

enum class Icon : char16_t {
    AccountBalance = 0xe84f,
    Add = 0xe145,
    AddCircle = 0xe147,
    AddCircleOutline = 0xe148,
    AdminPanel = 0xef3d,
    Archive = 0xe149,
    ArrowBack = 0xe5c4,
    Assignment = 0xe85d,
    AssignmentTurnedIn = 0xe862,
    AttachFile = 0xe226,
    Autorenew = 0xe863,
    Badge = 0xea67,
    BarChart = 0xe26b,
    BrightnessAuto = 0xe1ab,
    BrightnessMedium = 0xe1ae,
    Build = 0xe869,
    CalendarToday = 0xe935,
    Category = 0xe574,
    Check = 0xe5ca,
    CheckCircle = 0xe86c,
    Checklist = 0xe6b1,
    ChevronLeft = 0xe5cb,
    ChevronRight = 0xe5cc,
    Close = 0xe5cd,
    Construction = 0xea3c,
    DarkMode = 0xe51c,
    DeleteOutline = 0xe92e,
    DesignServices = 0xf10a,
    Devices = 0xe1b1,
    Download = 0xf090,
    Edit = 0xe3c9,
    Engineering = 0xea3d,
    ErrorOutline = 0xe001,
    ExpandMore = 0xe5cf,
    FitScreen = 0xea10,
    History = 0xe889,
    Home = 0xe88a,
    Image = 0xe3f4,
    Info = 0xe88e,
    InsertDriveFile = 0xe24d,
    Inventory = 0xe1a1,
    LightMode = 0xe518,
    LocalOffer = 0xe54e,
    LocalShipping = 0xe558,
    Lock = 0xe897,
    LockReset = 0xeade,
    Logout = 0xe9ba,
    ManageAccounts = 0xf02e,
    MedicalServices = 0xf109,
    Menu = 0xe5d2,
    NetworkCheck = 0xe640,
    Notifications = 0xe7f4,
    NotificationsActive = 0xe7f7,
    NotificationsNone = 0xe7f5,
    Payments = 0xef63,
    Person = 0xe7fd,
    PhoneAndroid = 0xe325,
    PhotoCamera = 0xe412,
    PictureAsPdf = 0xe415,
    Pin = 0xf045,
    PointOfSale = 0xf17e,
    Print = 0xe8ad,
    RadioChecked = 0xe837,
    RadioUnchecked = 0xe836,
    ReceiptLong = 0xef6e,
    Refresh = 0xe5d5,
    Remove = 0xe15b,
    RemoveCircleOutline = 0xe15d,
    Save = 0xe161,
    Savings = 0xe2eb,
    Schedule = 0xe8b5,
    Search = 0xe8b6,
    Send = 0xe163,
    Settings = 0xe8b8,
    Shield = 0xe9e0,
    ShoppingCart = 0xe8cc,
    Storefront = 0xea12,
    SwapHoriz = 0xe8d4,
    Today = 0xe8df,
    TrendingUp = 0xe8e5,
    TableView = 0xf1be,
    Upload = 0xf09b,
    ViewAgenda = 0xe8e9,
    ViewInAr = 0xe9fe,
    Visibility = 0xe8f4,
    VisibilityOff = 0xe8f5,
    Wallet = 0xe850,
    WavingHand = 0xe766,
    ZoomIn = 0xe8ff,
    ZoomOut = 0xe900,
};

QString iconText(Icon icon);
// Paints the icon centred in `rect`, `pixelSize` high (icons are not text-scaled).
void paintIcon(QPainter &painter, const QRectF &rect, Icon icon, const QColor &color, int pixelSize);
// A QIcon for buttons and actions, drawn at the device pixel ratio of the screens.
QIcon makeIcon(Icon icon, const QColor &color, int pixelSize = 20);
// An icon in a colour of the palette, picked each time it is drawn: it follows the theme.
struct Palette;
QIcon themeIcon(Icon icon, QColor Palette::*ink, int pixelSize = 20);
