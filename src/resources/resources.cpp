// Keeps the resource library a real library; the pictures come in through qt_add_resources.
namespace paper {
int resourcesLinked = 0;
}
