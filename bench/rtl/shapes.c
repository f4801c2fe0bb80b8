/* Objects in C: each class a table of its parent, instance size and function pointers, each
   object a calloc'd struct that starts with its class; is and as walk the parent chain, and
   freeing calls the class's destructor through the table, as the Pascal program's classes do. */
#include <stdio.h>
#include <stdlib.h>

enum { ROUNDS = 40, COUNT = 2000 };

typedef struct object object;
/* area and corners are null in classes that do not supply them, so they may be called only on
   objects whose class has them. */
typedef struct class {
  const struct class *parent;
  size_t size;
  void (*destroy)(object *);
  int (*area)(object *);
  int (*corners)(object *);
} class;
/* cls must stay first, and base first in the structs below, because pointers are cast between
   these types. */
struct object { const class *cls; };

/* A square tested against rect_class matches after one step up; a circle climbs through shape and
   object to null and fails. */
static int inherits_from(const class *c, const class *of) {
  while (c && c != of) c = c->parent;
  return c != NULL;
}
static int is(const object *o, const class *c) { return o && inherits_from(o->cls, c); }
/* A null object passes unchecked; a wrong class ends the program. */
static object *as(object *o, const class *c) {
  if (o && !inherits_from(o->cls, c)) { fputs("invalid cast\n", stderr); exit(219); }
  return o;
}
/* The size comes from the class table, so it must cover the struct the caller casts to. calloc
   leaves a new node's children null. */
static object *new_instance(const class *c) {
  object *o = calloc(1, c->size);
  if (!o) exit(203);
  o->cls = c;
  return o;
}
/* The destructor runs before free because it still reads the object's fields. Null is ignored,
   which lets node_destroy pass missing children. */
static void free_object(void *p) {
  object *o = p;
  if (o) { o->cls->destroy(o); free(o); }
}
static void destroy_nothing(object *o) { (void)o; }

typedef struct { object base; int id; } shape;
typedef struct { shape base; int w, h; } rect;
typedef struct { shape base; int r; } circle;
/* A node owns its shape and both subtrees; node_destroy frees them. */
typedef struct node { object base; int key; object *shape; struct node *left, *right; } node;

static int shape_corners(object *o) { (void)o; return 0; }
static int rect_area(object *o) { rect *r = (rect *)o; return r->w * r->h; }
static int rect_corners(object *o) { (void)o; return 4; }
static int square_area(object *o) { rect *r = (rect *)o; return r->w * r->w; }
static int circle_area(object *o) { circle *c = (circle *)o; return 3 * c->r * c->r; }
/* Recursion runs through free_object, so its depth follows the height of the tree. */
static void node_destroy(object *o) {
  node *n = (node *)o;
  free_object(n->left);
  free_object(n->right);
  free_object(n->shape);
}

static const class object_class = { NULL, sizeof(object), destroy_nothing, NULL, NULL };
static const class shape_class = { &object_class, sizeof(shape), destroy_nothing, NULL, shape_corners };
static const class rect_class = { &shape_class, sizeof(rect), destroy_nothing, rect_area, rect_corners };
/* A square adds no fields, so it has the size of rect, and its parent makes it count as a rect
   too. */
static const class square_class = { &rect_class, sizeof(rect), destroy_nothing, square_area, rect_corners };
static const class circle_class = { &shape_class, sizeof(circle), destroy_nothing, circle_area, shape_corners };
static const class node_class = { &object_class, sizeof(node), node_destroy, NULL, NULL };

static void shape_init(shape *s, int id) { s->id = id; }
/* The class is a parameter so that squares can share this code; its instances must be laid out as
   rect. */
static object *rect_create(const class *c, int id, int w, int h) {
  rect *r = (rect *)new_instance(c);
  shape_init(&r->base, id);
  r->w = w;
  r->h = h;
  return &r->base.base;
}
static object *square_create(int id, int side) { return rect_create(&square_class, id, side, side); }
static object *circle_create(int id, int radius) {
  circle *c = (circle *)new_instance(&circle_class);
  shape_init(&c->base, id);
  c->r = radius;
  return &c->base.base;
}
/* Takes ownership of s. */
static node *node_create(int key, object *s) {
  node *n = (node *)new_instance(&node_class);
  n->key = key;
  n->shape = s;
  return n;
}
static object *make_shape(int kind, int id, int size) {
  switch (kind) {
  case 0: return rect_create(&rect_class, id, size, size + 1);
  case 1: return square_create(id, size);
  default: return circle_create(id, size);
  }
}
/* The root is passed by address so that the first node can become it. Equal keys go to the right,
   and the tree is not rebalanced. */
static void insert(node **root, node *n) {
  if (!*root) { *root = n; return; }
  node *at = *root;
  for (;;)
    if (n->key < at->key) {
      if (!at->left) { at->left = n; return; }
      at = at->left;
    } else {
      if (!at->right) { at->right = n; return; }
      at = at->right;
    }
}

static int areas, corners, rects, squares, sides;

/* Visits the nodes in key order, recursing to the left and looping to the right, which saves a
   call level for right-hand chains. */
static void walk(node *n) {
  while (n) {
    walk(n->left);
    object *s = n->shape;
    /* The mask bounds the total: 80000 shapes of at most 1023 make 81840000, which fits an int. */
    areas += s->cls->area(s) & 1023;
    corners += s->cls->corners(s);
    if (is(s, &rect_class)) rects++;
    if (is(s, &square_class)) {
      squares++;
      sides += ((rect *)as(s, &square_class))->w;
    }
    n = n->right;
  }
}

int main(void) {
  unsigned seed = 1;
  for (int round = 1; round <= ROUNDS; round++) {
    node *root = NULL;
    int kind = 0;
    for (int i = 1; i <= COUNT; i++) {
      seed = seed * 1103515245u + 12345u;
      /* The shift by 12 leaves 20 bits, so keys are not negative; sizes run from 1 to 64. */
      insert(&root, node_create((int)(seed >> 12), make_shape(kind, i, ((seed >> 24) & 63) + 1)));
      if (++kind == 3) kind = 0;
    }
    walk(root);
    /* Frees the nodes and their shapes, so the next round starts with an empty tree while the seed
       runs on. */
    free_object(root);
  }
  printf("%d %d %d %d %d\n", areas, corners, rects, squares, sides);
  return 0;
}
